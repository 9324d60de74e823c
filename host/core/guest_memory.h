// The plug-in's memory as the host reaches it. Every address the host takes
// from plug-in data (a package's offsets, a table's words, a record's inner
// pointers) or from a call's pointer arguments is checked here, and read or
// written only through here. It knows what the plug-in may reach: the
// image's sections with the access its headers declare (Plugin::sections),
// the memory the host handed out (host records, allocations, the host's
// data and the other host memory added to it), the stack plug-in code runs
// on, and the stretches checks found lately.
//
// A check answers whether an access is allowed. An accessor checks, then
// reads or writes; where it refuses it answers nothing and, given what it
// reads ("package word 15"), makes the address finding "<what> lies in no
// readable memory" (or writable) of the host, once however often it is met:
// the driver then stops the play at the end of the frame. A damaged image
// can hand the host any address: none is gone through unchecked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/core/address_map.h"
#include "host/core/guest_call.h"
#include "host/core/routines.h"

namespace host {

class HostCore;
class HostMemory;
struct ArgReach;
template <Routine R>
struct ArgsOf;

template <size_t N, bool Writable, bool Nullable>
class GuestFloats;

// A text of plug-in memory a check let through: its bytes up to its NUL,
// and nothing before or after them. A byte past them is the host's own
// fault, which ends the program rather than reading on.
class GuestText {
 public:
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p_)); }
  char operator[](size_t i) const {
    if (i >= n_) [[unlikely]]
      OutOfText(i, 1);
    return p_[i];
  }
  // The text as the host's own string.
  std::string str() const { return std::string(p_, n_); }
  // n bytes copied out from `offset` on.
  void CopyOut(size_t offset, void* out, size_t n) const {
    if (offset > n_ || n > n_ - offset) [[unlikely]]
      OutOfText(offset, n);
    std::memcpy(out, p_ + offset, n);
  }
  friend bool operator==(const GuestText& a, std::string_view b) { return std::string_view(a.p_, a.n_) == b; }

 private:
  friend class GuestMemory;
  friend class GuestBytes;
  GuestText(const char* p, size_t n) : p_(p), n_(n) {}
  [[noreturn]] void OutOfText(size_t offset, size_t n) const;
  const char* p_;
  size_t n_;
};

// Bytes of plug-in memory a check let through, read and written by their
// offset from the first. An offset outside them is the host's own fault,
// which ends the program rather than reading on.
class GuestBytes {
 public:
  GuestBytes() = default;

  // Whether the view holds any memory: an empty one is a null argument's.
  explicit operator bool() const { return p_ != nullptr; }
  size_t size() const { return n_; }
  bool writable() const { return writable_; }
  uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p_)); }
  bool Has(uint64_t offset, uint64_t n) const { return offset <= n_ && n <= n_ - offset; }
  uint8_t U8(size_t offset) const { return *At(offset, 1); }
  uint16_t U16(size_t offset) const { return Load<uint16_t>(offset); }
  int16_t S16(size_t offset) const { return static_cast<int16_t>(U16(offset)); }
  uint32_t U32(size_t offset) const { return Load<uint32_t>(offset); }
  float F32(size_t offset) const { return Load<float>(offset); }
  void Put8(size_t offset, uint8_t v) const { *Writable(offset, 1) = v; }
  void Put16(size_t offset, uint16_t v) const { std::memcpy(Writable(offset, 2), &v, 2); }
  void Put32(size_t offset, uint32_t v) const { std::memcpy(Writable(offset, 4), &v, 4); }
  void PutF32(size_t offset, float v) const { std::memcpy(Writable(offset, 4), &v, 4); }
  // n bytes copied out from `offset` on, or in.
  void CopyOut(size_t offset, void* out, size_t n) const { std::memcpy(out, At(offset, n), n); }
  void CopyIn(size_t offset, const void* in, size_t n) const { std::memcpy(Writable(offset, n), in, n); }
  // n bytes from `offset` on set to v.
  void Fill(size_t offset, size_t n, uint8_t v) const { std::memset(Writable(offset, n), v, n); }
  // The n bytes from `offset` on.
  GuestBytes Sub(size_t offset, size_t n) const { return GuestBytes(At(offset, n), n, writable_); }
  // The text at `offset` up to its NUL, where the NUL lies in these bytes.
  std::optional<GuestText> TextAt(size_t offset) const;
  // The N floats from `offset` on, as a vector or matrix view (writable
  // where these bytes are).
  template <size_t N>
  GuestFloats<N, false, false> Floats(size_t offset) const;
  template <size_t N>
  GuestFloats<N, true, false> WritableFloats(size_t offset) const;

 private:
  friend class GuestMemory;
  // The image as the loader maps it, before the host knows it: the
  // mapping's own bounds are the check.
  friend class PeLoader;
  static GuestBytes Mapped(uint8_t* base, size_t size) { return GuestBytes(base, size, true); }
  GuestBytes(const uint8_t* p, size_t n, bool writable) : p_(const_cast<uint8_t*>(p)), n_(n), writable_(writable) {}
  template <class T>
  T Load(size_t offset) const {
    T v;
    std::memcpy(&v, At(offset, sizeof v), sizeof v);
    return v;
  }
  uint8_t* At(size_t offset, size_t n) const {
    if (!Has(offset, n)) [[unlikely]]
      OutOfBytes(offset, n, false);
    return p_ + offset;
  }
  uint8_t* Writable(size_t offset, size_t n) const {
    if (!writable_ || !Has(offset, n)) [[unlikely]]
      OutOfBytes(offset, n, true);
    return p_ + offset;
  }
  [[noreturn]] void OutOfBytes(size_t offset, size_t n, bool write) const;
  template <size_t, bool, bool>
  friend class GuestFloats;
  [[noreturn]] static void OutOfFloats(size_t n, size_t index, bool empty);

  uint8_t* p_ = nullptr;
  size_t n_ = 0;
  bool writable_ = false;
};

// A vector (N 4) or a matrix (N 16) of floats of plug-in memory that a check
// let through, read by index and, where Writable, written. An index past N
// is the host's own fault, which ends the program; with a constant index the
// compiler drops the test. Where Nullable the view may be empty (a null
// argument the routine allows), and reading or writing it is the host's
// fault as well; a view that is not Nullable is never empty.
template <size_t N, bool Writable, bool Nullable>
class GuestFloats {
 public:
  explicit operator bool() const { return p_ != nullptr; }
  uint32_t address() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p_)); }
  float operator[](size_t i) const {
    float v;
    std::memcpy(&v, At(i), 4);
    return v;
  }
  // All N floats.
  std::array<float, N> Load() const {
    std::array<float, N> v;
    std::memcpy(v.data(), At(0), 4 * N);
    return v;
  }
  void Put(size_t i, float v) const
    requires Writable
  {
    std::memcpy(At(i), &v, 4);
  }
  // All N floats (taken by value: a product the caller makes in place
  // stays a plain array the compiler vectorizes).
  void Store(std::array<float, N> v) const
    requires Writable
  {
    std::memcpy(At(0), v.data(), 4 * N);
  }
  void Store(const float (&v)[N]) const
    requires Writable
  {
    std::memcpy(At(0), v, 4 * N);
  }
  // The same floats as bytes.
  GuestBytes Bytes() const { return p_ == nullptr ? GuestBytes() : GuestBytes(p_, 4 * N, Writable); }

 private:
  friend class GuestMemory;
  friend class GuestBytes;
  explicit GuestFloats(const uint8_t* p) : p_(const_cast<uint8_t*>(p)) {}
  uint8_t* At(size_t i) const {
    if (i >= N || (Nullable && p_ == nullptr)) [[unlikely]]
      GuestBytes::OutOfFloats(N, i, p_ == nullptr);
    return p_ + 4 * i;
  }
  uint8_t* p_;
};
template <size_t N>
GuestFloats<N, false, false> GuestBytes::Floats(size_t offset) const {
  return GuestFloats<N, false, false>(At(offset, 4 * N));
}
template <size_t N>
GuestFloats<N, true, false> GuestBytes::WritableFloats(size_t offset) const {
  return GuestFloats<N, true, false>(Writable(offset, 4 * N));
}

template <bool Nullable = false>
using GuestVector = GuestFloats<4, false, Nullable>;
template <bool Nullable = false>
using GuestMatrix = GuestFloats<16, false, Nullable>;

// The check of one host call's arguments (GuestMemory::CheckArgumentsOf):
// its routine, its argument words as its entry copied them into host
// memory, and the pointer arguments it refused, a bit for each at its
// position among the routine's codes. Only the check makes one, in the
// entry of the call, over the entry's copy, and it is neither copied nor
// moved: the views of the call's arguments are made from it alone, for its
// routine alone, while the call lasts, and nothing reads the words on the
// plug-in's stack again.
class ArgumentCheck {
 public:
  ArgumentCheck(const ArgumentCheck&) = delete;
  ArgumentCheck& operator=(const ArgumentCheck&) = delete;
  Routine routine() const { return static_cast<Routine>(key_ & 0xffff); }
  uint32_t refused() const { return key_ >> 16; }
  bool Refused(int arg) const { return (key_ & (0x10000u << arg)) != 0; }
  // The argument words, as numbers (CallWords of the routine's codes).
  const uint32_t* words() const { return words_; }

 private:
  friend class GuestMemory;
  // A routine has at most 16 arguments (FX_ARG_COUNT), each with its bit,
  // and its number takes the 16 bits below them.
  static_assert(kRoutineCount <= 0x10000);
  ArgumentCheck(Routine routine, const uint32_t* words, uint32_t refused)
      : words_(words), key_(static_cast<uint32_t>(routine) | refused << 16) {}
  // Whether this checks a call to r and refused none of its arguments.
  bool Serves(Routine r) const { return key_ == static_cast<uint32_t>(r); }
  const uint32_t* words_;
  uint32_t key_;  // the routine, and the refused arguments from bit 16 up
};

// What an accessor reads, as its finding names it: a text, or a function
// that makes one, called only where the accessor refuses.
template <class W>
std::string WhatText(const W& what) {
  if constexpr (std::is_invocable_v<const W&>)
    return what();
  else
    return std::string(what);
}

class GuestMemory {
 public:
  GuestMemory(HostCore& host, const HostMemory& memory);
  GuestMemory(const GuestMemory&) = delete;
  GuestMemory& operator=(const GuestMemory&) = delete;

  // --- what the plug-in may reach
  // The image: its ranges, and its sections (where none are given, the
  // ranges themselves, granting every access).
  void SetImage(std::vector<std::pair<uintptr_t, uintptr_t>> ranges, const std::vector<AddressRange>& sections);
  // Memory of the host's own, outside its records and allocations, that it
  // hands to the plug-in.
  void AddHostMemory(const void* p, size_t n, uint8_t access = Access::kRead | Access::kWrite) {
    handed_.Add({reinterpret_cast<uintptr_t>(p), reinterpret_cast<uintptr_t>(p) + n, access});
  }
  // The host's own routines a plug-in may call (the table's entries and
  // its traps), sorted; they stay while the host lives.
  void SetEntries(const std::vector<uintptr_t>* sorted) { entries_ = sorted; }
  // The runs of the map of handed memory that handing memory over has cut
  // so far (AddressMap::RunsCut).
  size_t HandedRunsCut() const { return handed_.RunsCut(); }
  size_t HandedRanges() const { return handed_.RangesAdded(); }

  // --- checks, without a finding. Before an image is set the plug-in's
  // code is part of the host program, whose objects may lie anywhere in its
  // memory: then any address from 64 KiB up may be read and written, and
  // the program's code called.
  bool MayRead(uintptr_t p, size_t n) const { return Allows(p, n, Access::kRead, false); }
  bool MayWrite(uintptr_t p, size_t n) const { return Allows(p, n, Access::kRead | Access::kWrite, false); }
  // The one rule of every routine word the host calls (an overlay table's,
  // a routine table's, a hook, a callback): it lies in the image's code or
  // is one of the host's own entries, which the host then calls as its own
  // (CallGuest).
  bool MayCall(uintptr_t p) const;
  // Whether p is one of the host's own entries (the table's routines and
  // its traps).
  bool IsHostEntry(uintptr_t p) const;
  // The same for a pointer argument of a call, which may also point at the
  // stack the plug-in runs on.
  bool ArgMayRead(uintptr_t p, size_t n) const { return Allows(p, n, Access::kRead, true); }
  bool ArgMayWrite(uintptr_t p, size_t n) const { return Allows(p, n, Access::kRead | Access::kWrite, true); }
  // Whether a text argument ends within readable memory.
  bool ArgTextEnds(uintptr_t p) const { return Text(p, kLongestText, true).has_value(); }
  // Whether [p, p + n) lies in one range of the image.
  bool InImage(uintptr_t p, size_t n = 1) const;
  // Whether p lies in the image's code; *stretch the stretch of code that holds it.
  bool InImageCode(uintptr_t p, AddressRange* stretch) const { return image_.Allows(p, 1, Access::kCall, stretch); }

  // --- accessors that make no finding: what the host finds there, or that
  // it cannot look, decides what it does.
  std::optional<GuestBytes> Bytes(uintptr_t p, size_t n) const {
    if (!MayRead(p, n)) return std::nullopt;
    return GuestBytes(reinterpret_cast<const uint8_t*>(p), n, false);
  }
  std::optional<GuestBytes> WritableBytes(uintptr_t p, size_t n) const {
    if (!MayWrite(p, n)) return std::nullopt;
    return GuestBytes(reinterpret_cast<const uint8_t*>(p), n, true);
  }
  // The n bytes at p of what a call hands over (on the stack as well).
  std::optional<GuestBytes> ArgBytes(uintptr_t p, size_t n) const {
    if (!ArgMayRead(p, n)) return std::nullopt;
    return GuestBytes(reinterpret_cast<const uint8_t*>(p), n, false);
  }
  std::optional<uint32_t> Word(uintptr_t p) const {
    if (!MayRead(p, 4)) return std::nullopt;
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const void*>(p), 4);
    return v;
  }
  std::optional<uint16_t> Half(uintptr_t p) const {
    if (!MayRead(p, 2)) return std::nullopt;
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const void*>(p), 2);
    return v;
  }
  // The text at p, where all of it and its NUL lie in readable memory
  // within `limit` bytes (`argument`: on the plug-in's stack as well).
  std::optional<GuestText> Text(uintptr_t p, size_t limit, bool argument = false) const;

  // --- the same accessors with the finding of what they read
  template <class W>
  std::optional<GuestBytes> Bytes(uintptr_t p, size_t n, const W& what) {
    return Found(Bytes(p, n), what, false);
  }
  template <class W>
  std::optional<GuestBytes> WritableBytes(uintptr_t p, size_t n, const W& what) {
    return Found(WritableBytes(p, n), what, true);
  }
  template <class W>
  std::optional<uint32_t> Word(uintptr_t p, const W& what) {
    return Found(Word(p), what, false);
  }
  template <class W>
  std::optional<uint16_t> Half(uintptr_t p, const W& what) {
    return Found(Half(p), what, false);
  }
  // Word n of a routine table the plug-in handed the host: the routine it
  // holds, or 0 where the host cannot read the word ("<unreadable> lies in
  // no readable memory") or call what it holds ("<holder> holds 0x...,
  // which lies in no code"). A null word is 0 without a finding where
  // `null_allowed`.
  template <class U, class H>
  uint32_t TableRoutine(uintptr_t table, size_t n, bool null_allowed, const U& unreadable, const H& holder) {
    const std::optional<uint32_t> routine = Word(table + 4 * n, unreadable);
    if (!routine || (*routine == 0 && null_allowed)) return 0;
    if (!MayCall(*routine)) [[unlikely]] {
      RefuseCall(WhatText(holder), *routine);
      return 0;
    }
    return *routine;
  }
  // A refusal its caller words itself: an address finding of the host.
  void Finding(const std::string& what);

  // --- reads the sanitizer leaves out: checked as the others are, they may
  // lie past the object the plug-in defined there by design.
  // A word of a table walked to its first word that is no entry.
  std::optional<uint32_t> WordPastObjects(uintptr_t p) const {
    if (!MayRead(p, 4)) return std::nullopt;
    return UnsanitizedWord(p);
  }
  template <class W>
  std::optional<uint32_t> WordPastObjects(uintptr_t p, const W& what) {
    return Found(WordPastObjects(p), what, false);
  }
  // The text at p, where its NUL lies within `limit` bytes of readable
  // memory (a word read past the objects may point anywhere).
  std::optional<std::string> TextPastObjects(uintptr_t p, size_t limit) const;
  // The first N bytes of code at p (a forwarder's), where all may be read.
  template <size_t N>
  std::optional<std::array<uint8_t, N>> CodeBytes(uintptr_t p) const {
    if (!MayRead(p, N)) return std::nullopt;
    std::array<uint8_t, N> out;
    UnsanitizedCopy(out.data(), p, N);
    return out;
  }

  // --- pointer arguments of the host's routines
  // For a model whose reach through an argument depends on what lies there
  // (a record's own size word, the world's part count): the n bytes at p
  // that routine r's argument `param` covers to read (or write), or nothing
  // and a finding worded as the check of arguments words its own.
  std::optional<GuestBytes> ArgumentBytes(Routine r, std::string_view param, uint32_t p, size_t n, bool write);

  // --- the host's own memory that it handed to the plug-in
  // The n bytes at p of memory the host made and handed over (a host record,
  // an allocation, a block added with AddHostMemory, the data its words point
  // at), which the plug-in may have changed: read and written through the
  // view (writable where the plug-in may write it). That p is such memory
  // for all n bytes is the host's own knowledge: where it is not, the fault
  // is the host's, and ends the program.
  GuestBytes HostBytes(uintptr_t p, size_t n) const;
  GuestBytes HostBytes(const void* p, size_t n) const { return HostBytes(reinterpret_cast<uintptr_t>(p), n); }
  template <class T>
  GuestBytes HostBytes(const T& object) const
    requires(!std::is_pointer_v<T>)
  {
    return HostBytes(&object, sizeof object);
  }

  // --- an address kept from an earlier call, checked where it is read
  // The vector or matrix of N floats at p, where it may be read (as an
  // argument of a call now, where `argument`: on the plug-in's stack as
  // well); nothing, and the finding "<what> lies in no readable memory",
  // where not.
  template <size_t N, class W>
  std::optional<GuestFloats<N, false, false>> Floats(uintptr_t p, const W& what, bool argument = false) {
    if (!Allows(p, 4 * N, Access::kRead, argument)) [[unlikely]] {
      Refuse(WhatText(what), false);
      return std::nullopt;
    }
    return GuestFloats<N, false, false>(reinterpret_cast<const uint8_t*>(p));
  }

 private:
  // A call's arguments reach a model only as the views of its Args<R>: what
  // makes them is the host's entries' (HostCore), which copy and check each
  // call's words, the call's (Call), which hands its model the views, and
  // the recorder's, which keeps what the vectors, matrices and texts held.
  friend class HostCore;
  friend class Call;
  friend class Recorder;
  // Copies the N argument words of a call from where its entry found them
  // (the caller's stack, above its return address) into `to`. Past the top
  // of a guarded call's stack, where a caller that pushed fewer words leaves
  // them, lies a page of zeros that may be read (guest_call.cpp): N is at
  // most kMaxArgWords.
  template <size_t N>
  __attribute__((always_inline)) static void CopyCallWords(const uint32_t* from, uint32_t* to) {
    static_assert(N <= kMaxArgWords);
    std::memcpy(to, from, 4 * N);
  }
  // Checks the pointer arguments among a call's copied words against
  // routine I's reach (guest_memory_arguments.h), unrolled at compile
  // time; each refused one is an address finding.
  template <size_t I>
  ArgumentCheck CheckArgumentsOf(const uint32_t* words);
  // The arguments of the call a check checked as the model of R reads
  // them, each pointer argument a view of the extent its reach names
  // (guest_memory_views.h): made only where the check is of a call to R
  // and refused none of them (else the host's own fault ends the program).
  template <Routine R>
  static typename ArgsOf<R>::type ArgumentViews(const ArgumentCheck& check);
  [[noreturn]] static void NoViews(Routine r, const ArgumentCheck& check);
  // The floats of vector or matrix argument `arg` of the call a check
  // checked, writable where its code says the routine writes them; empty
  // for a null or refused one. What the recorder keeps of a call's vectors
  // and matrices, and what a routine without a model writes through them
  // (reach.h refuses a row whose vector or matrix reach is less).
  static GuestBytes ArgumentFloats(const ArgumentCheck& check, int arg);
  // At most the first `limit` bytes of text argument `arg` of the call a
  // check checked (which let it through only where it ends in readable
  // memory); nothing for a null or refused one.
  static std::optional<GuestText> ArgumentText(const ArgumentCheck& check, int arg, size_t limit);
  static constexpr size_t kLongestText = 1 << 16;
  // A text argument the check let through (it ends in readable memory
  // within kLongestText bytes): at most its first `limit` bytes.
  static GuestText CheckedText(uint32_t p, size_t limit) {
    const char* s = reinterpret_cast<const char*>(static_cast<uintptr_t>(p));
    return GuestText(s, strnlen(s, limit));
  }
  template <Routine R, size_t I>
  static auto ArgumentView(const uint32_t* words);
  // What an accessor answered, with the finding of what it read where it
  // refused.
  template <class T, class W>
  std::optional<T> Found(std::optional<T> v, const W& what, bool write) {
    if (!v) [[unlikely]]
      Refuse(WhatText(what), write);
    return v;
  }
  static uint32_t UnsanitizedWord(uintptr_t p);
  static void UnsanitizedCopy(uint8_t* out, uintptr_t p, size_t n);
  void Refuse(const std::string& what, bool write);
  void RefuseCall(const std::string& holder, uint32_t routine);
  // Whether a read or written argument, not null, whose extent names counts
  // among the call's words covers it.
  bool CountedArgumentHolds(const ArgReach& a, uint32_t p, const uint32_t* words) const;
  // The finding of an argument the check refuses.
  void RefuseArgument(Routine r, const ArgReach& a, const uint32_t* words);

  // Most checks land on the stack or on a stretch a check found a moment
  // ago; only the others search the image's sections and the host's memory.
  __attribute__((always_inline)) bool Allows(uintptr_t p, size_t n, uint8_t access, bool stack) const {
    if (p == 0) return false;
    const size_t m = n == 0 ? 1 : n;
    if (stack && g_innermost_guest_stack.Holds(p, m)) return true;
    const AddressRange& r = recent_[RecentSlot(p)];
    if (p - r.begin < r.end - r.begin && m <= r.end - p && (r.access & access) == access) return true;
    return Search(p, n, access, stack);
  }
  // The search, which keeps the stretch it finds in p's slot of recent_
  // (the stacks of guarded calls further out or, outside guarded calls, the
  // thread's, which it searches for an argument, it does not keep).
  bool Search(uintptr_t p, size_t n, uint8_t access, bool stack) const;
  static size_t RecentSlot(uintptr_t p) { return (p >> 6) % kRecentSlots; }

  HostCore& host_;
  const HostMemory& memory_;
  std::vector<std::pair<uintptr_t, uintptr_t>> ranges_;  // the image's, sorted
  AddressMap image_, handed_;
  AddressRange thread_stack_{};    // the stack outside guarded calls
  const std::vector<uintptr_t>* entries_ = nullptr;
  // Stretches that checks found lately (the image's, the host's memory),
  // each in the slot of the 64 bytes the check began in, allowing its
  // access until the image changes: the host's memory only grows, and its
  // blocks stay until the host goes.
  static constexpr size_t kRecentSlots = 256;
  mutable std::array<AddressRange, kRecentSlots> recent_{};
};

}  // namespace host
