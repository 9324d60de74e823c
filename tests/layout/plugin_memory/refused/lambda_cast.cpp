// A lambda that casts its parameter.
void Lambda(HostCore& h) {
  const auto matrix = [](uint32_t p) { return reinterpret_cast<const float*>(p); };  // refused: a cast kept or read
  h.Note(matrix(0)[0]);
}
