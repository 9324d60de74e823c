/*
 * Answers whether a stretch of plug-in memory may be read, written or called, and turns allowed
 * stretches into views that carry their own bounds. The inline check in the header falls through
 * to a slower search here, over stacks, image sections, handed memory and host memory, whose
 * result is kept for the next check nearby. Setting an image drops those kept results and ends the
 * permissive mode that holds before it. A bad plug-in address becomes a finding passed to the
 * host, while misuse of a view or of an argument check by host code prints a message and aborts.
 */
#include "host/core/guest_memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/core/host_core.h"
#include "host/core/memory.h"
#include "host/core/reach.h"

namespace host {

// A write fails either on range or on permission. Permission is named first, so a write through a
// read-only view is reported as such even when its offset is also out of range.
void GuestBytes::OutOfBytes(size_t offset, size_t n, bool write) const {
  std::fprintf(stderr, "host: %s of %zu bytes at offset %zu of %zu checked bytes of plug-in memory at 0x%08x\n",
               write ? (writable_ ? "a write" : "a write to read-only bytes") : "a read", n, offset, n_,
               static_cast<unsigned>(address()));
  std::abort();
}

void GuestBytes::OutOfFloats(size_t n, size_t index, bool empty) {
  if (empty)
    std::fprintf(stderr, "host: an access to float %zu of the empty view of a null argument\n", index);
  else
    std::fprintf(stderr, "host: an access to float %zu of %zu checked floats of plug-in memory\n", index, n);
  std::abort();
}

void GuestText::OutOfText(size_t offset, size_t n) const {
  std::fprintf(stderr, "host: a read of %zu bytes at offset %zu of a checked text of %zu bytes\n", n, offset, n_);
  std::abort();
}

std::optional<GuestText> GuestBytes::TextAt(size_t offset) const {
  // This also turns away an empty view, whose pointer is null, before any pointer arithmetic. With
  // 8 bytes, offset 5 and a NUL at 7, the text has length 2.
  if (offset >= n_) return std::nullopt;
  const void* nul = std::memchr(p_ + offset, 0, n_ - offset);
  if (nul == nullptr) return std::nullopt;
  return GuestText(reinterpret_cast<const char*>(p_ + offset),
                   static_cast<size_t>(static_cast<const uint8_t*>(nul) - (p_ + offset)));
}

GuestMemory::GuestMemory(HostCore& host, const HostMemory& memory) : host_(host), memory_(memory) {
  // Looked up once per thread, so the member describes the stack of the thread that constructs
  // this object.
  static thread_local const AddressRange stack = ThreadStack();
  thread_stack_ = stack;
}

void GuestMemory::SetImage(std::vector<std::pair<uintptr_t, uintptr_t>> ranges,
                           const std::vector<AddressRange>& sections) {
  image_.Clear();
  // A kept stretch grants access without consulting the image again, so stretches of the old image
  // must go along with its map.
  recent_ = {};
  image_.Add(sections);
  if (sections.empty())
    for (const auto& [begin, end] : ranges) image_.Add({begin, end, Access::kRead | Access::kWrite | Access::kCall});
  // InImage searches by binary search on the start address and depends on this order.
  std::sort(ranges.begin(), ranges.end());
  ranges_ = std::move(ranges);
}

bool GuestMemory::InImage(uintptr_t p, size_t n) const {
  const size_t m = n == 0 ? 1 : n;
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), p,
                             [](uintptr_t x, const std::pair<uintptr_t, uintptr_t>& r) { return x < r.first; });
  // Ranges may nest or overlap: any range starting at or below p may hold it.
  while (it != ranges_.begin()) {
    --it;
    // Comparing against the space left avoids computing p + m, which could wrap. With ranges
    // 0x1000-0x5000 and 0x2000-0x3000, address 0x4000 fails the nearer range and is found in the
    // outer one, hence the walk back.
    if (p < it->second && m <= it->second - p) return true;
  }
  return false;
}

bool GuestMemory::Search(uintptr_t p, size_t n, uint8_t access, bool stack) const {
  if (stack) {
    const size_t m = n == 0 ? 1 : n;
    // Allows has already tried the innermost guarded stack, so only outer ones remain. In the
    // thread stack test, an address below the start wraps to a huge unsigned value, so one
    // comparison covers both ends.
    if (InGuardedCall() ? InOuterGuestStack(p, m)
                        : p - thread_stack_.begin < thread_stack_.end - thread_stack_.begin && m <= thread_stack_.end - p)
      return true;
  }
  // Returns before anything is stored in recent_, so this broad answer does not outlive the time
  // without an image. The second test rejects a length that would wrap past the top of the address
  // space.
  if (image_.Empty()) return p >= 0x10000 && n <= UINTPTR_MAX - p;
  AddressRange found;
  if (!image_.Allows(p, n, access, &found) && !handed_.Allows(p, n, access, &found)) {
    if (!memory_.Holds(p, n, &found.begin, &found.end)) return false;
    // Holds reports only bounds, so the access is filled in here; it leaves out calling.
    found.access = Access::kRead | Access::kWrite;
  }
  // Slots are picked by 64-byte block modulo 256, so addresses 16 KiB apart, such as 0x10000 and
  // 0x14000, share one and the later overwrites the earlier.
  recent_[RecentSlot(p)] = found;
  return true;
}

bool GuestMemory::IsHostEntry(uintptr_t p) const {
  return entries_ != nullptr && std::binary_search(entries_->begin(), entries_->end(), p);
}

bool GuestMemory::MayCall(uintptr_t p) const {
  if (image_.Allows(p, 1, Access::kCall) || IsHostEntry(p)) return true;
  // Once an image is set, the program's own segments no longer count as callable; only image code
  // and the listed entries do.
  if (!image_.Empty()) return false;
  static const AddressMap program = [] {
    AddressMap m;
    m.Add(HostProgramSegments());
    return m;
  }();
  return program.Allows(p, 1, Access::kCall);
}

// The text's bytes are checked a stretch at a time, up to its NUL.
std::optional<GuestText> GuestMemory::Text(uintptr_t p, size_t limit, bool argument) const {
  // Each stretch doubles from 1 to at most 64 bytes while the doubled run stays readable and
  // within the limit. With limit 100 and no NUL, the stretches are 64, 32 and 4 bytes. Shrinking
  // near unreadable memory lets a text that ends just before it still pass.
  for (size_t looked = 0; looked < limit;) {
    size_t n = 1;
    while (n < 64 && looked + n * 2 <= limit && Allows(p + looked, n * 2, Access::kRead, argument)) n *= 2;
    // Needed for a stretch of one byte, which the doubling loop has not checked.
    if (!Allows(p + looked, n, Access::kRead, argument)) return std::nullopt;
    if (const void* nul = std::memchr(reinterpret_cast<const void*>(p + looked), 0, n))
      return GuestText(reinterpret_cast<const char*>(p),
                       looked + static_cast<size_t>(static_cast<const char*>(nul) -
                                                    reinterpret_cast<const char*>(p + looked)));
    looked += n;
  }
  return std::nullopt;
}

void GuestMemory::Finding(const std::string& what) { host_.AddressFinding(what); }

void GuestMemory::Refuse(const std::string& what, bool write) {
  Finding(what + (write ? " lies in no writable memory" : " lies in no readable memory"));
}

void GuestMemory::RefuseCall(const std::string& holder, uint32_t routine) {
  Finding(holder + " holds " + AddressText(routine) + ", which lies in no code");
}

namespace {

std::string ArgumentName(Routine r, std::string_view param) {
  return std::string(NameOf(r)) + ": argument " + std::string(param);
}

std::string NoMemoryText(bool write, uint64_t n) {
  return std::string(" lies in no ") + (write ? "writable" : "readable") + " memory for " + std::to_string(n) +
         " bytes";
}

}  // namespace

void GuestMemory::NoViews(Routine r, const ArgumentCheck& check) {
  if (check.routine() != r)
    std::fprintf(stderr, "host: the views of a call to %s made from the check of a call to %s\n",
                 std::string(NameOf(r)).c_str(), std::string(NameOf(check.routine())).c_str());
  else
    std::fprintf(stderr, "host: the views of a call to %s whose check refused an argument\n",
                 std::string(NameOf(r)).c_str());
  std::abort();
}

namespace {

// The stack word of argument `arg` of the call a check checked, where its
// code is a pointer to what `is` accepts; else the host's own fault ends
// the program.
template <class Is>
uint32_t PointerWord(const ArgumentCheck& check, int arg, const Is& is) {
  const std::string_view sig = Info(check.routine()).sig;
  const PointerCode* code = sig != "?" && arg >= 0 && static_cast<size_t>(arg) < sig.size()
                                ? PointerCodeOf(sig[static_cast<size_t>(arg)])
                                : nullptr;
  // The null test comes first, so the predicate is called only with a real code.
  if (code == nullptr || !is(*code)) {
    std::fprintf(stderr, "host: argument %d of %s is no such pointer argument\n", arg,
                 std::string(NameOf(check.routine())).c_str());
    std::abort();
  }
  int word = 0;
  // An argument coded 'k' fills two words: with one at position 0, argument 1 is read from word 2.
  for (int i = 0; i < arg; ++i) word += sig[static_cast<size_t>(i)] == 'k' ? 2 : 1;
  return check.words()[word];
}

}  // namespace

GuestBytes GuestMemory::ArgumentFloats(const ArgumentCheck& check, int arg) {
  const PointerCode* code = nullptr;
  // The predicate also keeps the code it was shown. PointerWord returns only after accepting one,
  // so the pointer is set when used below.
  const uint32_t p = PointerWord(check, arg, [&](const PointerCode& c) {
    code = &c;
    return c.floats != 0;
  });
  if (p == 0 || check.Refused(arg)) return GuestBytes();
  return GuestBytes(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(p)), 4u * code->floats, code->written);
}

std::optional<GuestText> GuestMemory::ArgumentText(const ArgumentCheck& check, int arg, size_t limit) {
  const uint32_t p = PointerWord(check, arg, [](const PointerCode& c) { return c.text; });
  if (p == 0 || check.Refused(arg)) return std::nullopt;
  return CheckedText(p, limit);
}

std::optional<GuestBytes> GuestMemory::ArgumentBytes(Routine r, std::string_view param, uint32_t p, size_t n,
                                                     bool write) {
  if (write ? ArgMayWrite(p, n) : ArgMayRead(p, n))
    return GuestBytes(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(p)), n, write);
  Finding(ArgumentName(r, param) + " at " + AddressText(p) + NoMemoryText(write, n));
  return std::nullopt;
}

GuestBytes GuestMemory::HostBytes(uintptr_t p, size_t n) const {
  bool writable = true;
  // Writable sources are tried first, and read-only handed memory is the fallback, so the view's
  // writable flag matches what the plug-in may do.
  if (!memory_.Holds(p, n, nullptr, nullptr) && !handed_.Allows(p, n, Access::kRead | Access::kWrite)) {
    writable = false;
    if (!handed_.Allows(p, n, Access::kRead)) {
      std::fprintf(stderr, "host: %zu bytes at 0x%08x taken for memory the host handed over, which they are not\n", n,
                   static_cast<unsigned>(p));
      std::abort();
    }
  }
  return GuestBytes(reinterpret_cast<const uint8_t*>(p), n, writable);
}

bool GuestMemory::CountedArgumentHolds(const ArgReach& a, uint32_t p, const uint32_t* words) const {
  const Extent e = ExtentOf(a, words);
  // The size is bounded before it is passed on as size_t, which may be narrower than the computed
  // extent.
  if (e.negative || e.bytes > UINT32_MAX) return false;
  // The range checks treat zero length as one byte, so an empty extent must be accepted here or
  // its pointer would have to be readable.
  if (e.bytes == 0) return true;
  return a.kind == ReachKind::Write ? ArgMayWrite(p, e.bytes) : ArgMayRead(p, e.bytes);
}

__attribute__((noinline, cold)) void GuestMemory::RefuseArgument(Routine r, const ArgReach& a, const uint32_t* words) {
  const uint32_t p = words[a.word];
  std::string why;
  // Null is tested first because its message carries no address. Call and text arguments are
  // settled before the extent is computed, leaving that to the kinds described by a byte count.
  if (p == 0) {
    why = " is null";
  } else if (a.kind == ReachKind::Call) {
    why = " lies in no code";
  } else if (a.kind == ReachKind::Text) {
    why = " holds no text that ends in readable memory";
  } else if (const Extent e = ExtentOf(a, words); e.negative) {
    why = " has a negative count (" + std::to_string(e.count) + ")";
  } else {
    why = NoMemoryText(a.kind == ReachKind::Write, e.bytes);
  }
  if (p != 0) why = " at " + AddressText(p) + why;
  Finding(ArgumentName(r, reach_detail::Param(Info(r).params, a.arg)) + why);
}

// Byte by byte, through volatile reads, so that no check of the sanitizer's
// and no wider read of the compiler's comes between.
__attribute__((no_sanitize("address"))) uint32_t GuestMemory::UnsanitizedWord(uintptr_t p) {
  const volatile uint8_t* b = reinterpret_cast<const volatile uint8_t*>(p);
  // Assembles the word little-endian: bytes 78 56 34 12 give 0x12345678. The top byte is widened
  // to unsigned first, so the shift cannot reach a signed integer's sign bit.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

std::optional<std::string> GuestMemory::TextPastObjects(uintptr_t p, size_t limit) const {
  std::string text;
  for (size_t i = 0; i < limit; ++i) {
    // Each byte is checked just before it is read, so a text may run across adjoining stretches
    // and the walk stops at the first unreadable one.
    if (!MayRead(p + i, 1)) return std::nullopt;
    uint8_t c;
    UnsanitizedCopy(&c, p + i, 1);
    if (c == 0) return text;
    text += static_cast<char>(c);
  }
  return std::nullopt;
}

__attribute__((no_sanitize("address"))) void GuestMemory::UnsanitizedCopy(uint8_t* out, uintptr_t p, size_t n) {
  const volatile uint8_t* b = reinterpret_cast<const volatile uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) out[i] = b[i];
}

}  // namespace host
