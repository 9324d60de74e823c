#include "host/core/routines.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace host {
namespace {

struct Tables {
  std::vector<RoutineInfo> all;
  std::map<std::string_view, Routine> by_name;
  std::map<uint32_t, Routine> by_offset;
  Tables() {
#define HOST_ROUTINE(off, name, ret, sig, reach, ...)
#define HOST_DATA(off, name) all.push_back({off, #name, RetKind::Void, "", "", true});
#include "frame/host_table.def"
#undef HOST_ROUTINE
#undef HOST_DATA
    for (size_t i = 0; i < kRoutineCount; ++i) {
      const RoutineInfo& r = routine_detail::kRoutines[i];
      all.push_back(r);
      by_name[r.name] = static_cast<Routine>(i);
      by_offset[r.offset] = static_cast<Routine>(i);
    }
    std::sort(all.begin(), all.end(), [](const RoutineInfo& a, const RoutineInfo& b) { return a.offset < b.offset; });
  }
};
const Tables& T() {
  static const Tables t;
  return t;
}

}  // namespace

std::span<const RoutineInfo> Routines() { return routine_detail::kRoutines; }
std::span<const RoutineInfo> AllWords() { return T().all; }

std::optional<Routine> FindRoutine(std::string_view name) {
  auto it = T().by_name.find(name);
  if (it == T().by_name.end()) return std::nullopt;
  return it->second;
}

std::string OffsetText(uint32_t offset) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%03x", offset);
  return b;
}

std::optional<Routine> RoutineAtOffset(uint32_t offset) {
  auto it = T().by_offset.find(offset);
  if (it == T().by_offset.end()) return std::nullopt;
  return it->second;
}

int ParamIndex(Routine r, std::string_view param) {
  std::string_view rest = Info(r).params;
  for (int i = 0; !rest.empty(); ++i) {
    const size_t comma = rest.find(',');
    std::string_view p = rest.substr(0, comma);
    while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
    if (p == param) return i;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return -1;
}

}  // namespace host
