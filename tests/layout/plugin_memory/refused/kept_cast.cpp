// A cast kept in a variable: the pointer is made on one line and read on
// later ones, where no read of a cast stands.
float KeptMatrix(const Attachment& a, uint32_t word) {
  const uintptr_t at = a.matrix;
  const auto* m = reinterpret_cast<const float*>(at);  // refused: a cast kept or read
  const auto* rec = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(word));  // refused: a cast kept or read
  const auto* one = reinterpret_cast<const float*>(0x10000);  // refused: a cast kept or read
  std::memcpy(out, rec, 64);
  return m[5];
}
