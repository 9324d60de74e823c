// C-style casts of an address number, of a cast to an integer and of a
// parameter, and of a function's address.
float CStyle(const args::ActorSetNodeMatrix& k, uint32_t word) {
  const float* m = (const float*)(uintptr_t)k.matrix;  // refused: a cast kept or read
  const uint8_t *rec = (uint8_t *)word;  // refused: a cast kept or read
  auto call = (void (*)(int))word;  // refused: a cast kept or read
  return m[0] + rec[1];
}
