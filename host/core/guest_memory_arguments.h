// The check of a call's pointer arguments (GuestMemory::CheckArgumentsOf),
// for the host's entries, which instantiate it once for each routine over
// the words they copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "host/core/guest_memory.h"
#include "host/core/reach.h"

namespace host {

// Each routine's check is unrolled over its pointer arguments, with each
// one's kind and fixed extent known at compile time: a vector on the stack
// costs a few compares, and only a refused argument builds text.
template <size_t I>
ArgumentCheck GuestMemory::CheckArgumentsOf(const uint32_t* words) {
  static_assert(routine_detail::kRoutines[I].sig.size() <= 16, "a refused argument's bit in the check");
  constexpr uint8_t count = kRoutineReach[I].count;
  if constexpr (count == 0) {
    return ArgumentCheck(static_cast<Routine>(I), words, 0);
  } else {
    auto passes = [&]<size_t K>() -> bool {
      constexpr ArgReach a = kRoutineReach[I].args[K];
      const uint32_t p = words[a.word];
      if (p == 0) return a.nullable;
      if constexpr (a.kind == ReachKind::Call) {
        return MayCall(p);
      } else if constexpr (a.kind == ReachKind::Text) {
        return ArgTextEnds(p);
      } else if constexpr (a.by_count != 0) {
        return CountedArgumentHolds(a, p, words);
      } else {
        constexpr uint64_t n = ExtentOf(a, nullptr).bytes;
        if constexpr (n == 0)
          return true;
        else if constexpr (n > UINT32_MAX)
          return false;
        else
          return Allows(p, static_cast<size_t>(n),
                        a.kind == ReachKind::Write ? Access::kRead | Access::kWrite : Access::kRead, true);
      }
    };
    return [&]<size_t... K>(std::index_sequence<K...>) {
      uint32_t refused = 0;
      (
          [&] {
            if (passes.template operator()<K>()) [[likely]]
              return;
            refused |= 1u << kRoutineReach[I].args[K].arg;
            RefuseArgument(static_cast<Routine>(I), kRoutineReach[I].args[K], words);
          }(),
          ...);
      return ArgumentCheck(static_cast<Routine>(I), words, refused);
    }(std::make_index_sequence<count>());
  }
}

}  // namespace host
