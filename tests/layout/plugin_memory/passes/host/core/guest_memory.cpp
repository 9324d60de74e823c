// Turns address numbers into memory access: one volatile load that AddressSanitizer leaves
// uninstrumented, or a view over n bytes.
__attribute__((no_sanitize("address"))) uint32_t GuestMemory::UnsanitizedWord(uintptr_t p) {
  return *reinterpret_cast<const volatile uint32_t*>(p);
}
GuestBytes GuestMemory::HostBytes(uintptr_t p, size_t n) const {
  return GuestBytes(reinterpret_cast<const uint8_t*>(p), n, true);
}
