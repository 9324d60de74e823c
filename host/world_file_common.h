// What the world file's parts share (host/world_file*.cpp): the JSON types,
// a refusal, the kinds of field a Fields list holds, the bound each number
// of a field takes, and the short texts a message is made of. Only those
// files include it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/world_file.h"

// The Fields lists name only the bounds they set ({.value = kFrames}); the
// others keep their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "host/world.h"
#pragma GCC diagnostic pop

namespace host::world_file {

using Json = nlohmann::ordered_json;  // what is written: fields in their order
using InJson = nlohmann::json;        // what is read: objects as sorted maps

// A refusal: the dotted path of the field and what is wrong with it.
struct Refusal {
  std::string path, what;
};

template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};
template <class T> struct IsSet : std::false_type {};
template <class T> struct IsSet<std::set<T>> : std::true_type {};
template <class T> struct IsMap : std::false_type {};
template <class K, class T> struct IsMap<std::map<K, T>> : std::true_type {};
template <class T> struct IsPair : std::false_type {};
template <class A, class B> struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsStdArray : std::false_type {};
template <class T, size_t N> struct IsStdArray<std::array<T, N>> : std::true_type {};

// The names enumerations take in the file.
template <class E> struct EnumNames;
template <> struct EnumNames<CharactersWorld::PlayingSense> {
  static constexpr std::pair<CharactersWorld::PlayingSense, const char*> names[] = {
      {CharactersWorld::PlayingSense::NonzeroWhilePlaying, "nonzero_while_playing"},
      {CharactersWorld::PlayingSense::NonzeroWhenDone, "nonzero_when_done"}};
};
template <> struct EnumNames<TemplateWorld::Op> {
  static constexpr std::pair<TemplateWorld::Op, const char*> names[] = {
      {TemplateWorld::Op::SaveReleaseAll, "save_release_all"},
      {TemplateWorld::Op::ReleaseAll, "release_all"},
      {TemplateWorld::Op::ClearProgramSlots, "clear_program_slots"},
      {TemplateWorld::Op::RestoreSaved, "restore_saved"}};
};

// An enumeration's names as a message lists them: "a, b, c".
template <class E> std::string NameList() {
  std::string names;
  for (const auto& entry : EnumNames<E>::names) names += std::string(names.empty() ? "" : ", ") + entry.second;
  return names;
}

struct Writer;  // host/world_file_print.cpp
template <class T>
concept HasFields = requires(T& t, Writer& w) { t.Fields(w); };
template <class T>
concept Integer = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// ---- Ranges: the bound of each slot of a field, given or by type.

// Which of a range's bounds the field's type has used.
struct Used {
  bool key = false, key2 = false, value = false;
};

template <Integer T> constexpr Bound TypeBound() {
  static_assert(sizeof(T) < sizeof(int64_t) || std::is_signed_v<T>, "a bound holds the type's range");
  return {static_cast<int64_t>(std::numeric_limits<T>::min()), static_cast<int64_t>(std::numeric_limits<T>::max())};
}

// The bound of a value of integer type T.
template <Integer T> Bound ValueBound(const Range& r, Used* used) {
  if (used != nullptr) used->value = true;
  return r.value.Given() ? r.value : TypeBound<T>();
}

// The bound of a key of integer type K at key level `level` (0: `key`, 1:
// `key2`); keys are not negative unless the range says so.
template <Integer K> Bound KeyBound(const Range& r, int level, Used* used) {
  const Bound& b = level == 0 ? r.key : r.key2;
  if (used != nullptr) (level == 0 ? used->key : used->key2) = true;
  if (b.Given()) return b;
  return {0, TypeBound<K>().hi};
}

// The most items a map or set holds: no more than it has keys.
template <class K> size_t MostItems(const Range& r, int level) {
  if constexpr (Integer<K>) {
    const Bound b = KeyBound<K>(r, level, nullptr);
    if (static_cast<uint64_t>(b.hi - b.lo) < r.items) return static_cast<size_t>(b.hi - b.lo + 1);
  }
  return r.items;
}

// ---- Messages: one line, each part of a path short.

// A text as a message shows it: at most `most` bytes of it, cut between
// characters.
inline std::string Shown(const std::string& s, size_t most = 64) {
  if (s.size() <= most) return s;
  size_t n = most - 4;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80) --n;
  return s.substr(0, n) + "...";
}

inline std::string Num(int64_t v) { return std::to_string(v); }

inline std::string FromTo(Bound b) { return "from " + Num(b.lo) + " to " + Num(b.hi); }

}  // namespace host::world_file
