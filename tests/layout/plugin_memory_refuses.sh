#!/usr/bin/env bash
# plugin_memory_refuses.sh CHECK: the check of reads of plug-in memory passes
# reads through the module that owns it, look-alikes that read nothing and
# the module's own code, and fails, naming file and line, on each way of
# reading plug-in memory directly.
set -u
check=${1:?usage: plugin_memory_refuses.sh CHECK}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/host/core" "$tree/host/domains/draw"
cat > "$tree/host/domains/draw/draw.cpp" <<'CODE'
void Draw() {
  const std::optional<uint32_t> w = h.guest().Word(at + 4 * 15, "package word 15");
  const uint16_t n = GuestMemory::Checked(package, kPackageHeaderSize).U16(0x50);
  if (!s.Writable()) return;  // Get32(p) in a comment
  auto* rec = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(word));
  std::memcpy(out, rec, 64);
}
CODE
cat > "$tree/host/core/guest_memory.cpp" <<'CODE'
__attribute__((no_sanitize("address"))) uint32_t GuestMemory::UnsanitizedWord(uintptr_t p) {
  return *reinterpret_cast<const volatile uint32_t*>(p);
}
CODE
bash "$check" "$tree" || { echo "refused reads through the module or look-alikes"; exit 1; }
cat > "$tree/host/domains/draw/reads.cpp" <<'CODE'
void Reads() {
  const uint32_t off = Get32(pkg + 4 * k);
  const int16_t y = GetS16(v + 2);
  FX_IMAGE_READ bool ReadName(const HostCore& h, uintptr_t p);
  __attribute__((no_sanitize("address"))) uint32_t Peek(uintptr_t p);
  if (!h.Readable(Addr(point), 32)) return;
  if (host().Callable(routine)) Call(routine);
  const char c = *reinterpret_cast<const char*>(p + i);
  const uint8_t b = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(word))[4];
  std::memcpy(rec, reinterpret_cast<const void*>(static_cast<uintptr_t>(m->second)), 64);
}
CODE
out=$(bash "$check" "$tree") && { echo "passed direct reads of plug-in memory"; exit 1; }
for n in 2 3 4 5 6 7 8 9 10; do
  grep -qE "^host/domains/draw/reads.cpp:$n: reads plug-in memory directly \([a-z ]+\): read it through GuestMemory" <<<"$out" ||
    { echo "missing line $n:"; echo "$out"; exit 1; }
done
[ "$(grep -c . <<<"$out")" = 9 ] || { echo "more than the nine reads:"; echo "$out"; exit 1; }
echo ok
