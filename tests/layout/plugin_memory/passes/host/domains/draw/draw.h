/* Carries a read-only pointer to 32-bit words, null until set. */
struct Event {
  const uint32_t* snap = nullptr;
};
