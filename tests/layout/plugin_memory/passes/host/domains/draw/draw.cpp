// What reaches plug-in memory through the module that owns it, look-alikes
// that reach nothing, and the host's own pointers.
void Draw(const args::MatCopy& a, uint32_t word) {
  const std::optional<uint32_t> w = h.guest().Word(at + 4 * 15, "package word 15");
  if (!s.Writable()) return;  // Get32(p) and Put32(p, 0) in a comment
  /* reinterpret_cast<const float*>(word) in a comment
     of two lines */
  a.out.Store(a.in.Load());
  view.Put32(0, word);
  record->Put16(4, 1);
  h.Finding("see http://host/ and (float*) in a text"), Note('/');
  const uint32_t n = Addr(a.out) + reinterpret_cast<uintptr_t>(this);
  void* pages = mmap(reinterpret_cast<void*>(kHint), kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

const char* Words(const uint32_t* v, size_t n, const Event& e) {
  char buffer[64];
  std::unique_ptr<uint8_t[]> block(new uint8_t[n]);
  const auto* text = reinterpret_cast<const char*>(v + 1);
  const char* bytes = (const char*)buffer;
  const uint8_t* own = reinterpret_cast<const uint8_t*>(&e);
  const uint8_t* kept = reinterpret_cast<const uint8_t*>(block.get()) + 4;
  const uint8_t* snap = reinterpret_cast<const uint8_t*>(e.snap + 2);
  std::function<void(float*)> f;
  const size_t size = sizeof(float*) * n;
  return text;
}
