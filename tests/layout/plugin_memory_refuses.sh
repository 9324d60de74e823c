#!/usr/bin/env bash
# plugin_memory_refuses.sh CHECK: the check of how the host reaches plug-in
# memory passes reads and writes through the module that owns it and its
# views, look-alikes that reach nothing, the host's own pointers and the
# places let through by design, and fails, naming file and line, on each raw
# form: raw reads, casts of address numbers (a cast kept in a variable as
# well as one read at once), raw write helpers and unchecked view makers.
set -u
check=${1:?usage: plugin_memory_refuses.sh CHECK}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/host/core" "$tree/host/domains/draw" "$tree/host/loader"
cat > "$tree/host/domains/draw/draw.cpp" <<'CODE'
void Draw(const args::MatCopy& a, uint32_t word) {
  const std::optional<uint32_t> w = h.guest().Word(at + 4 * 15, "package word 15");
  if (!s.Writable()) return;  // Get32(p) and Put32(p, 0) in a comment
  a.out.Store(a.in.Load());
  view.Put32(0, word);
  record->Put16(4, 1);
  const uint32_t n = Addr(a.out) + reinterpret_cast<uintptr_t>(this);
  const char* text = reinterpret_cast<const char*>(v + 1);
  void* pages = mmap(reinterpret_cast<void*>(kHint), kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}
CODE
cat > "$tree/host/core/guest_memory.cpp" <<'CODE'
__attribute__((no_sanitize("address"))) uint32_t GuestMemory::UnsanitizedWord(uintptr_t p) {
  return *reinterpret_cast<const volatile uint32_t*>(p);
}
GuestBytes GuestMemory::HostBytes(uintptr_t p, size_t n) const {
  return GuestBytes(reinterpret_cast<const uint8_t*>(p), n, true);
}
CODE
cat > "$tree/host/loader/pe_loader.cpp" <<'CODE'
const GuestBytes image = GuestBytes::Mapped(base, size);
CODE
bash "$check" "$tree" >/dev/null || { echo "refused what goes through the module, look-alikes or what is let through"; exit 1; }

# A cast kept in a variable: the pointer is made on one line and read on
# later ones, where no read of a cast stands.
cat > "$tree/host/domains/draw/kept.cpp" <<'CODE'
float KeptMatrix(const Attachment& a, uint32_t word) {
  const uintptr_t at = a.matrix;
  const auto* m = reinterpret_cast<const float*>(at);
  const auto* rec = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(word));
  std::memcpy(out, rec, 64);
  return m[5];
}
CODE
cat > "$tree/host/domains/draw/reads.cpp" <<'CODE'
void Reads(const uint8_t* out) {
  const uint32_t off = Get32(pkg + 4 * k);
  const int16_t y = GetS16(v + 2);
  FX_IMAGE_READ bool ReadName(const HostCore& h, uintptr_t p);
  __attribute__((no_sanitize("address"))) uint32_t Peek(uintptr_t p);
  if (!h.Readable(Addr(point), 32)) return;
  if (host().Callable(routine)) Call(routine);
  const char c = *reinterpret_cast<const char*>(p + i);
  const uint8_t b = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(word))[4];
  std::memcpy(rec, reinterpret_cast<const void*>(static_cast<uintptr_t>(m->second)), 64);
  Put32(rec + 8, 1);
  PutVec4(out, 0, 0, 0, 1);
  frame_bytes::Put16(rec, 2);
  PutIdentity(m);
  const uint16_t n = GuestMemory::Checked(package, kPackageHeaderSize).U16(0x50);
  const std::string_view s = GuestMemory::CheckedText(name, 64);
  GuestBytes::Mapped(p, 16).Put8(0, 1);
}
CODE
out=$(bash "$check" "$tree") && { echo "passed raw forms of reaching plug-in memory"; exit 1; }
expect() {  # FILE LINE WHAT
  grep -qE "^host/domains/draw/$1:$2: [a-z -]+ \($3\): " <<<"$out" || { echo "missing $1:$2 ($3):"; echo "$out"; exit 1; }
}
expect kept.cpp 3 "a cast kept or read"
expect kept.cpp 4 "a cast kept or read"
for n in 2 3; do expect reads.cpp $n "a raw read"; done
for n in 4 5; do expect reads.cpp $n "a read the sanitizer skips"; done
for n in 6 7; do expect reads.cpp $n "a check apart from its read"; done
for n in 8 9 10; do expect reads.cpp $n "a cast address read at once"; done
for n in 11 12 13 14; do expect reads.cpp $n "a raw write helper"; done
for n in 15 16 17; do expect reads.cpp $n "an unchecked view maker"; done
[ "$(grep -c '^host/' <<<"$out")" = 18 ] || { echo "more than the eighteen raw forms:"; echo "$out"; exit 1; }
# Each refusal says where the access goes instead.
grep '^host/' <<<"$out" | grep -qvE "\): (read it through|write through|keep the address|take the views) " &&
  { echo "a refusal without its way instead:"; echo "$out"; exit 1; }
echo ok
