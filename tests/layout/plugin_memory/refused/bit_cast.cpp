// std::bit_cast of an address number to a pointer.
float BitCast(const args::ActorSetNodeMatrix& k) {
  const float* m = std::bit_cast<const float*>(k.matrix);  // refused: a cast kept or read
  return m[0];
}
