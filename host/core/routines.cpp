/*
 * Finds a routine by its name or table offset, and a parameter by its name. Both routine lookups
 * are binary searches, one over a sorted copy of the names and one over the table itself, and both
 * answer with the routine's position in the table, which is its identity.
 */
#include "host/core/routines.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace host {
namespace {

// The tables below are made at compile time: no play pays for them.

constexpr bool InOffsetOrder() {
  // Equal offsets fail too, so an offset belongs to at most one routine and RoutineAtOffset can
  // search the table as it stands.
  for (size_t i = 1; i < kRoutineCount; ++i)
    if (routine_detail::kRoutines[i - 1].offset >= routine_detail::kRoutines[i].offset) return false;
  return true;
}
static_assert(InOffsetOrder(), "the host table's routines are listed in offset order");

// The routines by name.
struct ByName {
  std::string_view name;
  Routine routine;
};
constexpr std::array<ByName, kRoutineCount> MakeByName() {
  std::array<ByName, kRoutineCount> by{};
  // The position is stored before the sort, which would otherwise lose it.
  for (size_t i = 0; i < kRoutineCount; ++i) by[i] = {routine_detail::kRoutines[i].name, static_cast<Routine>(i)};
  std::sort(by.begin(), by.end(), [](const ByName& a, const ByName& b) { return a.name < b.name; });
  return by;
}
constexpr auto kByName = MakeByName();

}  // namespace

std::span<const RoutineInfo> Routines() { return routine_detail::kRoutines; }

std::optional<Routine> FindRoutine(std::string_view name) {
  auto it = std::lower_bound(kByName.begin(), kByName.end(), name,
                             [](const ByName& b, std::string_view n) { return b.name < n; });
  if (it == kByName.end() || it->name != name) return std::nullopt;
  return it->routine;
}

std::string OffsetText(uint32_t offset) {
  char b[16];
  // Pads to three digits: 0x2c gives "0x02c".
  std::snprintf(b, sizeof b, "0x%03x", offset);
  return b;
}

std::optional<Routine> RoutineAtOffset(uint32_t offset) {
  const auto* begin = std::begin(routine_detail::kRoutines);
  const auto* end = std::end(routine_detail::kRoutines);
  const auto* it =
      std::lower_bound(begin, end, offset, [](const RoutineInfo& r, uint32_t off) { return r.offset < off; });
  // An offset between two routines lands on the later one, so only an exact match counts.
  if (it == end || it->offset != offset) return std::nullopt;
  return static_cast<Routine>(it - begin);
}

int ParamIndex(Routine r, std::string_view param) {
  std::string_view rest = Info(r).params;
  for (int i = 0; !rest.empty(); ++i) {
    const size_t comma = rest.find(',');
    // Without a comma this takes all that is left. In "a, b" the second pass sees " b", drops the
    // space and answers 1.
    std::string_view p = rest.substr(0, comma);
    while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
    if (p == param) return i;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return -1;
}

}  // namespace host
