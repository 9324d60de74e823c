// What the host does through each pointer argument of a routine, read at
// compile time from the reach field of its row in the host table's list:
// the dispatcher checks every pointer argument against it before the
// routine's model runs, so that no model goes through an address the
// plug-in may not hand it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/core/reach_records.h"
#include "host/core/routines.h"

namespace host {

enum class ReachKind : uint8_t {
  Ignored,  // "-": the host never goes through the address
  Read,     // "rN": reads N bytes from it
  Write,    // "wN": writes (and may read) N bytes from it
  Text,     // "str": reads a text up to its NUL
  Call,     // "call": calls it
};

// One pointer argument's reach. Its extent in bytes is `bytes` times the
// int arguments at the stack words `by` (none where by_count is 0), plus
// `plus`.
struct ArgReach {
  ReachKind kind = ReachKind::Ignored;
  bool nullable = false;
  uint8_t arg = 0;   // its position among the routine's codes
  uint8_t word = 0;  // its stack word
  uint8_t by_count = 0;
  uint8_t by[2] = {0, 0};
  uint32_t bytes = 1;
  uint32_t plus = 0;
};

inline constexpr int kMaxPointerArgs = 8;

struct RoutineReach {
  uint8_t count = 0;  // pointer arguments the host checks (those not "-")
  ArgReach args[kMaxPointerArgs];
};

namespace reach_detail {

// A compile-time parse: a malformed reach field is not a constant expression,
// and the table below then does not compile. `Fail` names the fault in the
// compiler's message.
inline void Fail(const char*) {}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The n-th comma-separated parameter name, trimmed.
constexpr std::string_view Param(std::string_view params, int n) {
  for (int i = 0;; ++i) {
    const size_t comma = params.find(',');
    std::string_view p = params.substr(0, comma);
    while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
    while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
    if (i == n) return p;
    if (comma == std::string_view::npos) return {};
    params.remove_prefix(comma + 1);
  }
}

constexpr uint32_t Number(std::string_view s) {
  if (s.empty()) Fail("a number is empty");
  uint64_t v = 0;
  for (char c : s) {
    if (!IsDigit(c)) Fail("a number holds a non-digit");
    v = v * 10 + static_cast<uint64_t>(c - '0');
    if (v > 0xffffffffu) Fail("a number is too large");
  }
  return static_cast<uint32_t>(v);
}

constexpr uint32_t Times(uint32_t a, uint32_t b) {
  const uint64_t v = uint64_t{a} * b;
  if (v > 0xffffffffu) Fail("an extent is too large");
  return static_cast<uint32_t>(v);
}

// The stack word of the int parameter `name` of routine `info`.
constexpr uint8_t CountWord(const RoutineInfo& info, std::string_view name) {
  int word = 0;
  for (size_t i = 0; i < info.sig.size(); ++i) {
    if (Param(info.params, static_cast<int>(i)) == name) {
      if (info.sig[i] != 'i') Fail("a count is not an int parameter");
      return static_cast<uint8_t>(word);
    }
    word += info.sig[i] == 'k' ? 2 : 1;
  }
  Fail("a count names no parameter of the routine");
  return 0;
}

// "EXT" of "rEXT"/"wEXT": terms joined by '*', then an optional "+N".
constexpr void ParseExtent(const RoutineInfo& info, std::string_view ext, ArgReach& a) {
  if (const size_t plus = ext.find('+'); plus != std::string_view::npos) {
    a.plus = Number(ext.substr(plus + 1));
    ext = ext.substr(0, plus);
  }
  if (ext.empty()) Fail("an extent is empty");
  for (;;) {
    const size_t star = ext.find('*');
    const std::string_view term = ext.substr(0, star);
    if (term.empty()) Fail("an extent's term is empty");
    if (IsDigit(term.front())) {
      a.bytes = Times(a.bytes, Number(term));
    } else if (term.front() == '@') {
      const uint32_t size = RecordSize(term.substr(1));
      if (size == 0) Fail("an extent names an unknown record");
      a.bytes = Times(a.bytes, size);
    } else {
      if (a.by_count == 2) Fail("an extent has more than two counts");
      a.by[a.by_count++] = CountWord(info, term);
    }
    if (star == std::string_view::npos) break;
    ext.remove_prefix(star + 1);
  }
}

// The least a code's own reach must cover: what the recorder reads after the
// call, and what a routine without a model writes.
constexpr uint32_t CodeBytes(const PointerCode& code) { return 4u * code.floats; }

constexpr RoutineReach Parse(const RoutineInfo& info) {
  RoutineReach out;
  if (info.sig == "?") {
    if (!info.reach.empty()) Fail("a routine whose codes are not pinned has a reach");
    return out;
  }
  std::string_view rest = info.reach;
  int word = 0;
  for (size_t i = 0; i < info.sig.size(); ++i) {
    const int at_word = word;
    word += info.sig[i] == 'k' ? 2 : 1;
    const PointerCode* const pointer = PointerCodeOf(info.sig[i]);
    if (pointer == nullptr) continue;
    const PointerCode& code = *pointer;
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) Fail("the reach has fewer words than the pointer arguments");
    const size_t space = rest.find(' ');
    std::string_view tok = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space);
    ArgReach a;
    a.arg = static_cast<uint8_t>(i);
    a.word = static_cast<uint8_t>(at_word);
    if (tok.back() == '?') {
      a.nullable = true;
      tok.remove_suffix(1);
    }
    if (tok == "-") {
      if (a.nullable) Fail("an ignored argument takes no ?");
      if (CodeBytes(code) != 0 || code.text) Fail("the recorder reads a vector, matrix or text argument");
      continue;
    }
    if (tok == "str") {
      if (code.floats != 0) Fail("a text reach on a vector or matrix");
      a.kind = ReachKind::Text;
    } else if (tok == "call") {
      if (code.floats != 0 || code.text) Fail("a call reach on a vector, matrix or text");
      a.kind = ReachKind::Call;
    } else if (tok.front() == 'r' || tok.front() == 'w') {
      if (code.text) Fail("a text argument's reach is str");
      a.kind = tok.front() == 'r' ? ReachKind::Read : ReachKind::Write;
      if (code.written && a.kind != ReachKind::Write) Fail("a written vector or matrix is read");
      ParseExtent(info, tok.substr(1), a);
      if (CodeBytes(code) != 0 && (a.by_count != 0 || a.bytes + a.plus < CodeBytes(code)))
        Fail("a vector or matrix reach is less than the recorder reads");
    } else {
      Fail("a reach word is none of - rN wN str call");
    }
    if (code.text && a.kind != ReachKind::Text) Fail("a text argument's reach is str");
    if (out.count == kMaxPointerArgs) Fail("too many pointer arguments");
    out.args[out.count++] = a;
  }
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (!rest.empty()) Fail("the reach has more words than the pointer arguments");
  return out;
}

template <size_t... I>
constexpr std::array<RoutineReach, sizeof...(I)> ParseAll(std::index_sequence<I...>) {
  return {Parse(routine_detail::kRoutines[I])...};
}

}  // namespace reach_detail

// Every routine's reach, in routine order.
inline constexpr std::array<RoutineReach, kRoutineCount> kRoutineReach =
    reach_detail::ParseAll(std::make_index_sequence<kRoutineCount>());

constexpr const RoutineReach& ReachOf(Routine r) { return kRoutineReach[static_cast<size_t>(r)]; }

// The bytes a read or written argument reaches in a call with the stack
// words `words` (read only where the reach names counts): `bytes` times each
// count, at most 2^40, plus `plus`; a negative count reaches nothing, and is
// kept for the finding.
struct Extent {
  uint64_t bytes = 0;
  bool negative = false;
  int32_t count = 0;  // the negative count
};
constexpr Extent ExtentOf(const ArgReach& a, const uint32_t* words) {
  uint64_t n = a.bytes;
  for (uint8_t k = 0; k < a.by_count; ++k) {
    const auto count = static_cast<int32_t>(words[a.by[k]]);
    if (count < 0) return {0, true, count};
    n = std::min<uint64_t>(n * static_cast<uint32_t>(count), uint64_t{1} << 40);
  }
  return {n + a.plus, false, 0};
}

}  // namespace host
