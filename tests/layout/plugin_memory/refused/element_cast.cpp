// A cast of an element of the call's words and of a table.
float Element(const Call& c, const uint32_t* table) {
  const float* m = reinterpret_cast<const float*>(c.words()[2]);  // refused: a cast kept or read
  const float* n = reinterpret_cast<const float*>(table[1]);  // refused: a cast kept or read
  return m[0] + n[0];
}
