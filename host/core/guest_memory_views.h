// The arguments of each routine by name, as its model reads them: the
// record args::ActorGetPlacement has actor, x, y and z. Each field's type
// follows its argument code and its reach (reach.h): a pointer the host
// reads or writes is a view of exactly the extent its reach names, made
// from the check of the call's arguments (GuestMemory::ArgumentViews), and
// nothing else of plug-in memory is in reach of a model.
//
//   i int32_t   f float   k uint64_t
//   o uint32_t, the host object's handle (the address the host handed out),
//     which the models look their records up by
//   p GuestBytes of the reach's extent (rN read-only, wN writable; a counted
//     extent from the call's counts, @Record the record's pinned size)
//   v m GuestFloats of 4 or 16 floats, read-only (writable where the reach
//     writes, as a vector a routine fills); V M writable
//   s GuestText of the text, up to its NUL
//   a pointer the host never goes through ("-") or calls ("call"):
//     uint32_t, the address as a number
// A nullable argument (a reach ending in ?) that is null is an empty view:
// a GuestBytes or GuestFloats that tests false, or a text that is nullopt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "host/core/guest_memory.h"
#include "host/core/reach.h"
#include "host/core/routines.h"

namespace host {

namespace view_detail {

// The reach of argument `arg` of routine r (kind Ignored where its row
// names none: "-", or no pointer).
constexpr ArgReach ReachAt(Routine r, size_t arg) {
  const RoutineReach& all = ReachOf(r);
  for (uint8_t k = 0; k < all.count; ++k)
    if (all.args[k].arg == arg) return all.args[k];
  return ArgReach{};
}

constexpr int WordOf(std::string_view sig, size_t arg) {
  int word = 0;
  for (size_t i = 0; i < arg; ++i) word += sig[i] == 'k' ? 2 : 1;
  return word;
}

}  // namespace view_detail

// Argument `I` of routine R: its code, stack word, reach and the type its
// model reads it as.
template <Routine R, size_t I>
struct ArgField {
  static constexpr char kCode = Info(R).sig[I];
  static constexpr int kWord = view_detail::WordOf(Info(R).sig, I);
  static constexpr ArgReach kReach = view_detail::ReachAt(R, I);
  static constexpr const PointerCode* kPointer = PointerCodeOf(kCode);
  static constexpr auto Tag() {
    if constexpr (kCode == 'i') {
      return std::type_identity<int32_t>{};
    } else if constexpr (kCode == 'f') {
      return std::type_identity<float>{};
    } else if constexpr (kCode == 'k') {
      return std::type_identity<uint64_t>{};
    } else if constexpr (kCode == 'o') {
      return std::type_identity<uint32_t>{};
    } else {
      static_assert(kPointer != nullptr, "an argument code of the host table's list");
      if constexpr (kReach.kind == ReachKind::Ignored || kReach.kind == ReachKind::Call) {
        return std::type_identity<uint32_t>{};
      } else if constexpr (kReach.kind == ReachKind::Text) {
        if constexpr (kReach.nullable)
          return std::type_identity<std::optional<GuestText>>{};
        else
          return std::type_identity<GuestText>{};
      } else if constexpr (kPointer->floats != 0) {
        return std::type_identity<GuestFloats<kPointer->floats, kReach.kind == ReachKind::Write, kReach.nullable>>{};
      } else {
        return std::type_identity<GuestBytes>{};
      }
    }
  }
  using type = typename decltype(Tag())::type;
};

namespace args {
#define FX_ARG_FIELD(routine, i, name) ArgField<Routine::routine, i>::type name;
#define HOST_ROUTINE(off, routine, ret, sig, reach, ...)          \
  struct routine {                                                \
    FX_FOR_EACH(FX_ARG_FIELD, routine __VA_OPT__(, ) __VA_ARGS__) \
  };
#define HOST_DATA(off, name)
#include "frame/host_table.def"
#undef HOST_ROUTINE
#undef HOST_DATA
#undef FX_ARG_FIELD
}  // namespace args

// The argument record of a routine: Args<Routine::ActorGetPlacement>.
#define HOST_ROUTINE(off, routine, ret, sig, reach, ...)                                                   \
  template <>                                                                                              \
  struct ArgsOf<Routine::routine> {                                                                        \
    using type = args::routine;                                                                            \
  };                                                                                                       \
  static_assert(std::string_view(sig) == "?" || FX_ARG_COUNT(__VA_ARGS__) == std::string_view(sig).size(), \
                "one parameter name per argument code of " #routine);
#define HOST_DATA(off, name)
#include "frame/host_table.def"
#undef HOST_ROUTINE
#undef HOST_DATA
template <Routine R>
using Args = typename ArgsOf<R>::type;

// Each field made from its stack word: a pointer the check let through as
// the view of its reach's extent (a counted one from the call's counts),
// a null one as an empty view.
template <Routine R, size_t I>
auto GuestMemory::ArgumentView(const uint32_t* words) {
  using F = ArgField<R, I>;
  using T = typename F::type;
  const uint32_t w = words[F::kWord];
  if constexpr (F::kCode == 'i') {
    return static_cast<int32_t>(w);
  } else if constexpr (F::kCode == 'f') {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
  } else if constexpr (F::kCode == 'k') {
    uint64_t k;
    std::memcpy(&k, words + F::kWord, 8);
    return k;
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    return w;
  } else if constexpr (F::kReach.kind == ReachKind::Text) {
    if constexpr (F::kReach.nullable)
      return w == 0 ? T() : T(CheckedText(w, kLongestText));
    else
      return CheckedText(w, kLongestText);
  } else if constexpr (F::kPointer->floats != 0) {
    return T(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(w)));
  } else {
    if (w == 0) return GuestBytes();
    return GuestBytes(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(w)),
                      static_cast<size_t>(ExtentOf(F::kReach, words).bytes), F::kReach.kind == ReachKind::Write);
  }
}

template <Routine R>
typename ArgsOf<R>::type GuestMemory::ArgumentViews(const ArgumentCheck& check) {
  if (!check.Serves(R)) [[unlikely]]
    NoViews(R, check);
  constexpr std::string_view sig = Info(R).sig;
  if constexpr (sig == "?") {
    return {};
  } else {
    const uint32_t* words = check.words();
    return [&]<size_t... I>(std::index_sequence<I...>) {
      return Args<R>{ArgumentView<R, I>(words)...};
    }(std::make_index_sequence<sig.size()>());
  }
}

}  // namespace host
