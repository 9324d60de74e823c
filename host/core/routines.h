// The host table's routines as the test host knows them, generated from the
// frame's one list of words: a routine identity per named routine word, its
// offset, result kind, argument codes and parameter names. (The record of
// each routine's arguments by name, Args<R>, is guest_memory_views.h's.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace host {

enum class RetKind : uint8_t { Void, Int, Float, U64, Ptr };

// Every named routine word, in offset order.
enum class Routine : uint16_t {
#define HOST_ROUTINE(off, name, ret, sig, reach, ...) name,
#define HOST_DATA(off, name)
#include "frame/host_table.def"
#undef HOST_ROUTINE
#undef HOST_DATA
};

struct RoutineInfo {
  uint32_t offset;
  std::string_view name;
  RetKind ret;
  std::string_view sig;     // argument codes; "?" when not pinned
  std::string_view params;  // parameter names, comma-separated
  std::string_view reach;   // what the host does through each pointer argument
};

// Number of 32-bit stack words a signature takes (k takes two); -1 for "?".
constexpr int SigWords(std::string_view sig) {
  if (sig == "?") return -1;
  int n = 0;
  for (char c : sig) n += c == 'k' ? 2 : 1;
  return n;
}

namespace routine_detail {
struct K {
  static constexpr RetKind k_void = RetKind::Void, k_int = RetKind::Int, k_float = RetKind::Float,
                           k_u64 = RetKind::U64, k_ptr = RetKind::Ptr;
};
inline constexpr RoutineInfo kRoutines[] = {
#define HOST_ROUTINE(off, name, ret, sig, reach, ...) {off, #name, K::k_##ret, sig, #__VA_ARGS__, reach},
#define HOST_DATA(off, name)
#include "frame/host_table.def"
#undef HOST_ROUTINE
#undef HOST_DATA
};
constexpr int MaxWords() {
  int n = 0;
  for (const RoutineInfo& r : kRoutines) n = SigWords(r.sig) > n ? SigWords(r.sig) : n;
  return n;
}
}  // namespace routine_detail

inline constexpr size_t kRoutineCount = std::size(routine_detail::kRoutines);
// The most stack words any routine takes.
inline constexpr int kMaxArgWords = routine_detail::MaxWords();
// The words a routine's entry copies of its call: its codes' words, or for a
// routine whose arguments are not pinned, the first kUnpinnedWords (all a
// model of one reads).
inline constexpr int kUnpinnedWords = 4;
constexpr int CallWords(std::string_view sig) { return sig == "?" ? kUnpinnedWords : SigWords(sig); }

constexpr const RoutineInfo& Info(Routine r) { return routine_detail::kRoutines[static_cast<size_t>(r)]; }
constexpr std::string_view NameOf(Routine r) { return Info(r).name; }

// Every named routine word in offset order; a routine's position is its identity.
std::span<const RoutineInfo> Routines();
std::optional<Routine> FindRoutine(std::string_view name);
std::optional<Routine> RoutineAtOffset(uint32_t offset);
// A table word's offset as traces and findings write it ("0x3bc").
std::string OffsetText(uint32_t offset);
// The position of a parameter among a routine's codes, or -1.
int ParamIndex(Routine r, std::string_view param);

// The argument codes that are pointers, and what each points at: the one
// table the reach parser, the dispatcher, the recorder and the argument
// records read.
struct PointerCode {
  char code;
  uint8_t floats;  // the floats it points at, which the recorder keeps (a vector 4, a matrix 16); 0: none
  bool written;    // the routine writes them: one without a model writes zeros (a vector) or an identity (a matrix)
  bool text;       // a text, read up to its NUL
};
inline constexpr PointerCode kPointerCodes[] = {
    {'p', 0, false, false},   // a pointer, whose reach its row gives
    {'v', 4, false, false},   // a vector it reads
    {'V', 4, true, false},    // a vector it writes
    {'m', 16, false, false},  // a matrix it reads
    {'M', 16, true, false},   // a matrix it writes
    {'s', 0, false, true},    // a text
};
namespace routine_detail {
constexpr std::array<int8_t, 128> PointerCodeIndex() {
  std::array<int8_t, 128> index{};
  for (int8_t& i : index) i = -1;
  for (size_t k = 0; k < std::size(kPointerCodes); ++k)
    index[static_cast<unsigned char>(kPointerCodes[k].code)] = static_cast<int8_t>(k);
  return index;
}
inline constexpr std::array<int8_t, 128> kPointerCodeIndex = PointerCodeIndex();
}  // namespace routine_detail
// The pointer code `code` is, or null for a code that is no pointer.
constexpr const PointerCode* PointerCodeOf(char code) {
  const auto c = static_cast<unsigned char>(code);
  return c < 128 && routine_detail::kPointerCodeIndex[c] >= 0 ? &kPointerCodes[routine_detail::kPointerCodeIndex[c]]
                                                               : nullptr;
}

// Counting and indexed iteration over a parameter list (up to 16 names).
#define FX_ARG_COUNT(...) \
  FX_ARG_COUNT_(__VA_ARGS__ __VA_OPT__(,) 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define FX_ARG_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, n, ...) n
#define FX_CAT(a, b) FX_CAT_(a, b)
#define FX_CAT_(a, b) a##b
#define FX_FOR_EACH(m, s, ...) FX_CAT(FX_EACH_, FX_ARG_COUNT(__VA_ARGS__))(m, s __VA_OPT__(,) __VA_ARGS__)
#define FX_EACH_0(m, s)
#define FX_EACH_1(m, s, a0) m(s, 0, a0)
#define FX_EACH_2(m, s, a0, a1) FX_EACH_1(m, s, a0) m(s, 1, a1)
#define FX_EACH_3(m, s, a0, a1, a2) FX_EACH_2(m, s, a0, a1) m(s, 2, a2)
#define FX_EACH_4(m, s, a0, a1, a2, a3) FX_EACH_3(m, s, a0, a1, a2) m(s, 3, a3)
#define FX_EACH_5(m, s, a0, a1, a2, a3, a4) FX_EACH_4(m, s, a0, a1, a2, a3) m(s, 4, a4)
#define FX_EACH_6(m, s, a0, a1, a2, a3, a4, a5) FX_EACH_5(m, s, a0, a1, a2, a3, a4) m(s, 5, a5)
#define FX_EACH_7(m, s, a0, a1, a2, a3, a4, a5, a6) FX_EACH_6(m, s, a0, a1, a2, a3, a4, a5) m(s, 6, a6)
#define FX_EACH_8(m, s, a0, a1, a2, a3, a4, a5, a6, a7) FX_EACH_7(m, s, a0, a1, a2, a3, a4, a5, a6) m(s, 7, a7)
#define FX_EACH_9(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8) FX_EACH_8(m, s, a0, a1, a2, a3, a4, a5, a6, a7) m(s, 8, a8)
#define FX_EACH_10(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9) \
  FX_EACH_9(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8) m(s, 9, a9)
#define FX_EACH_11(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10) \
  FX_EACH_10(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9) m(s, 10, a10)
#define FX_EACH_12(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11) \
  FX_EACH_11(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10) m(s, 11, a11)
#define FX_EACH_13(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12) \
  FX_EACH_12(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11) m(s, 12, a12)
#define FX_EACH_14(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13) \
  FX_EACH_13(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12) m(s, 13, a13)
#define FX_EACH_15(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14) \
  FX_EACH_14(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13) m(s, 14, a14)
#define FX_EACH_16(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15) \
  FX_EACH_15(m, s, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14) m(s, 15, a15)

}  // namespace host
