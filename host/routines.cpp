/*
 * Turns the rows of frame/host_table.def into lookups by name, by byte offset and by index. T()
 * builds the tables once, on first use, and the lookups all read that one instance, so the
 * pointers and references they return stay valid until the program exits.
 */
#include "host/routines.h"

#include <algorithm>
#include <map>

// The result-kind spellings of the list, mapped onto RetKind.
namespace host {
namespace {
struct Row {
  uint32_t offset;
  const char* name;
  RetKind ret;
  const char* sig;
  bool is_data;
};
struct K {
  static constexpr RetKind k_void = RetKind::Void, k_int = RetKind::Int, k_float = RetKind::Float,
                           k_u64 = RetKind::U64, k_ptr = RetKind::Ptr;
};
#define HOST_ROUTINE(off, name, ret, sig, ...) {off, #name, K::k_##ret, sig, false},
#define HOST_DATA(off, name) {off, #name, RetKind::Void, "", true},
const Row kRows[] = {
#include "frame/host_table.def"
};
#undef HOST_ROUTINE
#undef HOST_DATA

struct Tables {
  std::vector<RoutineInfo> all, routines;
  std::map<std::string_view, int> index;
  std::map<uint32_t, int> by_offset;
  Tables() {
    for (const Row& r : kRows) all.push_back({r.offset, r.name, r.ret, r.sig, r.is_data});
    // Routine indices come from this order. The entries in test_host.cpp are numbered by list
    // order without sorting, so the two agree only while the list itself ascends by offset.
    std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.offset < b.offset; });
    for (const RoutineInfo& r : all)
      if (!r.is_data) {
        index[r.name] = static_cast<int>(routines.size());
        by_offset[r.offset] = static_cast<int>(routines.size());
        routines.push_back(r);
      }
  }
};
const Tables& T() {
  static const Tables t;
  return t;
}
}  // namespace

const std::vector<RoutineInfo>& AllWords() { return T().all; }
const std::vector<RoutineInfo>& Routines() { return T().routines; }
int RoutineIndex(std::string_view name) {
  auto it = T().index.find(name);
  return it == T().index.end() ? -1 : it->second;
}
const RoutineInfo* FindRoutine(std::string_view name) {
  int i = RoutineIndex(name);
  return i < 0 ? nullptr : &T().routines[i];
}
const RoutineInfo* RoutineAtOffset(uint32_t offset) {
  auto it = T().by_offset.find(offset);
  return it == T().by_offset.end() ? nullptr : &T().routines[it->second];
}
int SigWords(std::string_view sig) {
  if (sig == "?") return -1;
  int n = 0;
  // For example "ikf" gives 1 + 2 + 1 = 4, and an empty signature gives 0.
  for (char c : sig) n += (c == 'k') ? 2 : 1;
  return n;
}

}  // namespace host
