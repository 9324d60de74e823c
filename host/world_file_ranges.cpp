// The ranges of the world's fields as a world file prints them: a phrase for
// each field ("a list of at most 32 integers from 0 to 63"), and for a field
// that holds objects {"range": phrase, "each": the objects' fields}. A bound
// a Fields list gives for what its field does not hold is a mistake, thrown.
#include "host/world_file_ranges.h"

#include <stdexcept>

namespace host::world_file {
namespace {

// The type a field's containers hold at their innermost.
template <class T> struct Innermost {
  using type = T;
};
// Each wrapper inherits from the Innermost of what it holds, so the unwrapping repeats until a
// type matches none of these: a map of vectors of T gives T. A map's key type is dropped, and a
// pair is not unwrapped, so it counts as innermost itself.
template <class T> struct Innermost<std::vector<T>> : Innermost<T> {};
template <class T> struct Innermost<std::set<T>> : Innermost<T> {};
template <class T> struct Innermost<std::optional<T>> : Innermost<T> {};
template <class K, class T> struct Innermost<std::map<K, T>> : Innermost<T> {};
template <class T, size_t N> struct Innermost<std::array<T, N>> : Innermost<T> {};
template <class T, size_t N> struct Innermost<T[N]> : Innermost<T> {};

template <class T> Json Describe(const Range& r, const std::string& path);

// Passed to a type's Fields in the place of the Writer that prints values. Only the type deduced
// from each field matters here, and its value is never read. A C array bound by reference keeps
// its length in T. The empty path at the root keeps top-level names free of a leading dot.
struct RangeWriter {
  std::string path;
  Json j = Json::object();
  template <class T> void operator()(const char* name, T&, const Range& r = {}) {
    j[name] = Describe<T>(r, path.empty() ? name : path + "." + name);
  }
};

// A mistake in a Fields list: the world file cannot describe it.
[[noreturn]] void Mistake(const std::string& path, const std::string& what) {
  throw std::logic_error("world field " + path + ": " + what);
}

// Catches a given bound that the field cannot store: {0, 1000000} on a uint8_t field fails, since
// 1000000 is above 255. A bound taken from the type passes.
template <Integer T> void CheckInType(Bound b, const std::string& path) {
  if (b.lo < TypeBound<T>().lo || b.hi > TypeBound<T>().hi) Mistake(path, "its range passes its type's");
}

// Only a float can arrive with no bound given, as the integer bounds fall back to their type's
// range; it then reads just "a number".
std::string Numbers(Bound b, bool integer, bool plural) {
  std::string s = integer ? (plural ? "integers" : "an integer") : (plural ? "numbers" : "a number");
  return b.Given() ? s + " " + FromTo(b) : s;
}

template <class T> std::string Phrase(const Range& r, int level, bool plural, Used& used, const std::string& path);

// A map's keys (strings in the file: `in_map`) or a set's items, at key
// level `level`.
template <class K>
std::string KeysPhrase(const Range& r, int level, bool in_map, Used& used, const std::string& path) {
  if constexpr (std::is_same_v<K, std::string>) {
    return "strings of at most " + Num(kStringBytes) + " bytes";
  } else if constexpr (IsPair<K>::value) {
    // A pair key uses up two levels: at level 0 its first half takes `key` and its second `key2`.
    const Bound a = KeyBound<typename K::first_type>(r, level, &used);
    const Bound b = KeyBound<typename K::second_type>(r, level + 1, &used);
    CheckInType<typename K::first_type>(a, path);
    CheckInType<typename K::second_type>(b, path);
    return std::string(in_map ? "two integers joined by a comma" : "lists of two integers") + " (the first " +
           FromTo(a) + ", the second " + FromTo(b) + ")";
  } else {
    static_assert(Integer<K>, "keys are integers, pairs of them or strings");
    const Bound b = KeyBound<K>(r, level, &used);
    CheckInType<K>(b, path);
    return Numbers(b, true, true);
  }
}

// Builds the phrase from the outside in, calling itself for what a container holds, and marks in
// `used` each bound it meets so that Describe can find those left over. Only a map's values raise
// `level`. A vector of integers with value {0, 63} and items 32 gives "a list of at most 32
// integers from 0 to 63".
template <class T> std::string Phrase(const Range& r, int level, bool plural, Used& used, const std::string& path) {
  const std::string a = plural ? "" : "a ";
  if constexpr (std::is_enum_v<T>) {
    return (plural ? "names, each one of: " : "one of: ") + NameList<T>();
  } else if constexpr (std::is_same_v<T, bool>) {
    return plural ? "values true or false" : "true or false";
  } else if constexpr (Integer<T>) {
    const Bound b = ValueBound<T>(r, &used);
    CheckInType<T>(b, path);
    return Numbers(b, true, plural);
  } else if constexpr (std::is_floating_point_v<T>) {
    // Marked by hand, because ValueBound, which does so for integers, takes integer types only.
    used.value = true;
    return Numbers(r.value, false, plural);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return plural ? "strings of at most " + Num(kStringBytes) + " bytes"
                  : "a string of at most " + Num(kStringBytes) + " bytes";
  } else if constexpr (IsOptional<T>::value) {
    return "null or " + Phrase<typename T::value_type>(r, level, false, used, path);
  } else if constexpr (HasFields<T>) {
    return plural ? "objects" : "an object";
  } else if constexpr (IsMap<T>::value) {
    using K = typename T::key_type;
    // The count can be lower than `items`: keys from 0 to 63 allow 64 entries, though the default
    // is 256. Values go one level down, so the keys of a map held in this one take `key2`.
    return (plural ? "objects" : "an object") + std::string(" of at most ") + Num(MostItems<K>(r, level)) +
           " entries (keys " + KeysPhrase<K>(r, level, true, used, path) + ", values " +
           Phrase<typename T::mapped_type>(r, level + 1, true, used, path) + ")";
  } else if constexpr (IsPair<T>::value) {
    // Both halves are told by one phrase and one `value` bound, so they must share a type.
    static_assert(std::is_same_v<typename T::first_type, typename T::second_type>);
    return a + (plural ? "lists" : "list") + " of two " + Phrase<typename T::first_type>(r, level, true, used, path);
  } else if constexpr (IsSet<T>::value) {
    using K = typename T::value_type;
    // A set's items are bounded as keys, by `key` and not by `value`.
    return a + (plural ? "lists" : "list") + " of at most " + Num(MostItems<K>(r, level)) + " different " +
           KeysPhrase<K>(r, level, false, used, path);
  } else if constexpr (IsVector<T>::value) {
    return a + (plural ? "lists" : "list") + " of at most " + Num(r.items) + " " +
           Phrase<typename T::value_type>(r, level, true, used, path);
  } else {
    static_assert(std::is_array_v<T> || IsStdArray<T>::value);
    using E = std::remove_cvref_t<decltype(std::declval<T&>()[0])>;
    constexpr size_t n = sizeof(T) / sizeof(E);
    return a + (plural ? "lists" : "list") + " of " + Num(n) + " " + Phrase<E>(r, level, true, used, path);
  }
}

template <class T> Json FieldRanges(const std::string& path) {
  // The default object exists only so that its Fields can be called; `path` becomes the prefix of
  // each field's name in a mistake's message.
  RangeWriter w{path};
  T t{};
  t.Fields(w);
  return w.j;
}

template <class T> Json Describe(const Range& r, const std::string& path) {
  using Inner = typename Innermost<T>::type;
  if constexpr (HasFields<T>) {
    return FieldRanges<T>(path);
  } else {
    Used used;
    // Must come before the checks below, since it fills `used`. A map keyed by strings never marks
    // `key`, so a key range given for it is thrown as a mistake.
    const std::string phrase = Phrase<T>(r, 0, false, used, path);
    if (r.key.Given() && !used.key) Mistake(path, "a key range for a field with no keys");
    if (r.key2.Given() && !used.key2) Mistake(path, "a second key range for a field with no second keys");
    if (r.value.Given() && !used.value) Mistake(path, "a value range for a field with no numbers");
    if (r.items != kItems && !(IsVector<T>::value || IsSet<T>::value || IsMap<T>::value || IsOptional<T>::value))
      Mistake(path, "a number of items for a field that is no list");
    if constexpr (HasFields<Inner>) {
      Json j = Json::object();
      j["range"] = phrase;
      // The elements share one description, under the field's own path with no index.
      j["each"] = FieldRanges<Inner>(path);
      return j;
    } else {
      return phrase;
    }
  }
}

}  // namespace

Json WorldRanges() {
  RangeWriter w;
  World world;
  world.Fields(w);
  return w.j;
}

}  // namespace host::world_file
