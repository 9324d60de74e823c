// Raw reads, raw write helpers and unchecked view makers.
void Reads(const uint8_t* out) {
  const uint32_t off = Get32(pkg + 4 * k);  // refused: a raw read
  const int16_t y = GetS16(v + 2);  // refused: a raw read
  FX_IMAGE_READ bool ReadName(const HostCore& h, uintptr_t p);  // refused: a read the sanitizer skips
  __attribute__((no_sanitize("address"))) uint32_t Peek(uintptr_t p);  // refused: a read the sanitizer skips
  if (!h.Readable(Addr(point), 32)) return;  // refused: a check apart from its read
  if (host().Callable(routine)) Call(routine);  // refused: a check apart from its read
  const char c = *reinterpret_cast<const char*>(p + i);  // refused: a cast address read at once
  const uint8_t b = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(word))[4];  // refused: a cast address read at once
  std::memcpy(rec, reinterpret_cast<const void*>(static_cast<uintptr_t>(m->second)), 64);  // refused: a cast address read at once
  Put32(rec + 8, 1);  // refused: a raw write helper
  PutVec4(out, 0, 0, 0, 1);  // refused: a raw write helper
  frame_bytes::Put16(rec, 2);  // refused: a raw write helper
  PutIdentity(m);  // refused: a raw write helper
  const uint16_t n = GuestMemory::Checked(package, kPackageHeaderSize).U16(0x50);  // refused: an unchecked view maker
  const std::string_view s = GuestMemory::CheckedText(name, 64);  // refused: an unchecked view maker
  GuestBytes::Mapped(p, 16).Put8(0, 1);  // refused: an unchecked view maker
}
