// The host table's words as the test host sees them: names, offsets,
// result kinds and argument codes, from the frame's one list.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

enum class RetKind : uint8_t { Void, Int, Float, U64, Ptr };

struct RoutineInfo {
  uint32_t offset;
  std::string_view name;
  RetKind ret;
  std::string_view sig;  // argument codes; "?" when not pinned
  bool is_data;
};

// Every named word, in offset order (routines and data words).
const std::vector<RoutineInfo>& AllWords();
// Named routine words only; a routine's index is its position here.
const std::vector<RoutineInfo>& Routines();
const RoutineInfo* FindRoutine(std::string_view name);
int RoutineIndex(std::string_view name);  // -1 when unknown
const RoutineInfo* RoutineAtOffset(uint32_t offset);

// Number of 32-bit stack words a signature takes (k takes two); -1 for "?".
int SigWords(std::string_view sig);

}  // namespace host
