#include "host/world_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The Fields lists name only the bounds they set ({.value = kFrames}); the
// others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "host/world.h"

namespace host {
namespace {

using Json = nlohmann::ordered_json;  // what is written: fields in their order
using InJson = nlohmann::json;        // what is read: objects as sorted maps

// What a world file larger than kWorldFileMaxBytes is told.
constexpr const char* kTooLarge = "more than the 1 MiB (1048576 bytes) a world file may hold";
static_assert(kWorldFileMaxBytes == 1048576);

// The deepest a world file nests lists and objects: no field nests half as
// deep (the ranges nest eight deep).
constexpr size_t kMaxDepth = 16;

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

struct Writer;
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

// The largest float, and where a double starts to round past it.
constexpr double kFloatMax = FLT_MAX;
const double kFloatRoundsToInfinity = kFloatMax + std::ldexp(1.0, 103);

// ---- Messages: one line, each part of a path short.

// A text as a message shows it: at most `most` bytes of it, cut between
// characters.
std::string Shown(const std::string& s, size_t most = 64) {
  if (s.size() <= most) return s;
  size_t n = most - 4;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80) --n;
  return s.substr(0, n) + "...";
}

// The length of the UTF-8 character at s[i], or 0 when none starts there.
size_t CharacterLength(const std::string& s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
  return n;
}

// The message as one line of UTF-8: control characters written as \u
// escapes, bytes that are no UTF-8 as \x escapes.
std::string OneLine(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = CharacterLength(s, i);
    char b[8];
    if (c < 0x20 || c == 0x7f) {
      std::snprintf(b, sizeof b, "\\u%04x", c);
      out += b;
      ++i;
    } else if (n == 0) {
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

std::string Num(int64_t v) { return std::to_string(v); }

std::string FromTo(Bound b) { return "from " + Num(b.lo) + " to " + Num(b.hi); }

// A number as the message shows it.
std::string NumberText(const InJson& j) {
  if (j.is_number_unsigned()) return std::to_string(j.get<uint64_t>());
  if (j.is_number_integer()) return std::to_string(j.get<int64_t>());
  return j.dump();
}

std::string TypeName(const InJson& j) { return j.is_number() ? "a number" : j.type_name(); }

// ---- Writing: the values.

// A float as the shortest decimal that reads back as the same float.
double FloatValue(float f) {
  char b[32];
  auto [end, ec] = std::to_chars(b, b + sizeof b, f);
  *end = 0;
  return std::strtod(b, nullptr);
}

template <class T> Json Out(const T& v);

template <class K> std::string KeyText(const K& k) {
  if constexpr (std::is_same_v<K, std::string>)
    return k;
  else if constexpr (IsPair<K>::value)
    return std::to_string(k.first) + "," + std::to_string(k.second);
  else
    return std::to_string(k);
}

struct Writer {
  Json j = Json::object();
  template <class T> void operator()(const char* name, T& field, const Range& = {}) { j[name] = Out(field); }
};

template <class T> Json Out(const T& v) {
  if constexpr (std::is_enum_v<T>) {
    for (const auto& [e, name] : EnumNames<T>::names)
      if (e == v) return name;
    return nullptr;
  } else if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_same_v<T, std::string>) {
    return v;
  } else if constexpr (std::is_floating_point_v<T>) {
    return FloatValue(v);
  } else if constexpr (IsOptional<T>::value) {  // null while unset
    return v.has_value() ? Out(*v) : Json(nullptr);
  } else if constexpr (HasFields<T>) {
    Writer w;
    const_cast<T&>(v).Fields(w);
    return w.j;
  } else if constexpr (IsMap<T>::value) {
    Json j = Json::object();
    for (const auto& [k, x] : v) j[KeyText(k)] = Out(x);
    return j;
  } else if constexpr (IsPair<T>::value) {
    return Json::array({Out(v.first), Out(v.second)});
  } else {  // C arrays, std::array, vectors and sets
    Json j = Json::array();
    for (const auto& x : v) j.push_back(Out(x));
    return j;
  }
}

// ---- Writing: the ranges, as phrases ("a list of at most 32 integers from
// 0 to 63"), and for a field that holds objects {"range": phrase, "each":
// the objects' fields}.

// The type a field's containers hold at their innermost.
template <class T> struct Innermost {
  using type = T;
};
template <class T> struct Innermost<std::vector<T>> : Innermost<T> {};
template <class T> struct Innermost<std::set<T>> : Innermost<T> {};
template <class T> struct Innermost<std::optional<T>> : Innermost<T> {};
template <class K, class T> struct Innermost<std::map<K, T>> : Innermost<T> {};
template <class T, size_t N> struct Innermost<std::array<T, N>> : Innermost<T> {};
template <class T, size_t N> struct Innermost<T[N]> : Innermost<T> {};

template <class T> Json Describe(const Range& r, const std::string& path);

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

template <Integer T> void CheckInType(Bound b, const std::string& path) {
  if (b.lo < TypeBound<T>().lo || b.hi > TypeBound<T>().hi) Mistake(path, "its range passes its type's");
}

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

// The most items a map or set holds: no more than it has keys.
template <class K> size_t MostItems(const Range& r, int level) {
  if constexpr (Integer<K>) {
    const Bound b = KeyBound<K>(r, level, nullptr);
    if (static_cast<uint64_t>(b.hi - b.lo) < r.items) return static_cast<size_t>(b.hi - b.lo + 1);
  }
  return r.items;
}

template <class T> std::string Phrase(const Range& r, int level, bool plural, Used& used, const std::string& path) {
  const std::string a = plural ? "" : "a ";
  if constexpr (std::is_enum_v<T>) {
    std::string names;
    for (const auto& entry : EnumNames<T>::names) names += std::string(names.empty() ? "" : ", ") + entry.second;
    return plural ? "names, each one of: " + names : "one of: " + names;
  } else if constexpr (std::is_same_v<T, bool>) {
    return plural ? "values true or false" : "true or false";
  } else if constexpr (Integer<T>) {
    const Bound b = ValueBound<T>(r, &used);
    CheckInType<T>(b, path);
    return Numbers(b, true, plural);
  } else if constexpr (std::is_floating_point_v<T>) {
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
    return (plural ? "objects" : "an object") + std::string(" of at most ") + Num(MostItems<K>(r, level)) +
           " entries (keys " + KeysPhrase<K>(r, level, true, used, path) + ", values " +
           Phrase<typename T::mapped_type>(r, level + 1, true, used, path) + ")";
  } else if constexpr (IsPair<T>::value) {
    static_assert(std::is_same_v<typename T::first_type, typename T::second_type>);
    return a + (plural ? "lists" : "list") + " of two " + Phrase<typename T::first_type>(r, level, true, used, path);
  } else if constexpr (IsSet<T>::value) {
    using K = typename T::value_type;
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
    const std::string phrase = Phrase<T>(r, 0, false, used, path);
    if (r.key.Given() && !used.key) Mistake(path, "a key range for a field with no keys");
    if (r.key2.Given() && !used.key2) Mistake(path, "a second key range for a field with no second keys");
    if (r.value.Given() && !used.value) Mistake(path, "a value range for a field with no numbers");
    if (r.items != kItems && !(IsVector<T>::value || IsSet<T>::value || IsMap<T>::value || IsOptional<T>::value))
      Mistake(path, "a number of items for a field that is no list");
    if constexpr (HasFields<Inner>) {
      Json j = Json::object();
      j["range"] = phrase;
      j["each"] = FieldRanges<Inner>(path);
      return j;
    } else {
      return phrase;
    }
  }
}

Json WorldRanges() {
  RangeWriter w;
  World world;
  world.Fields(w);
  return w.j;
}

// ---- Reading.

template <class T> void In(const InJson& j, T& v, const std::string& path, const Range& r, int level);

struct Reader {
  const InJson& j;
  std::string path;
  std::set<std::string> used;
  template <class T> void operator()(const char* name, T& field, const Range& r = {}) {
    auto it = j.find(name);
    if (it == j.end()) return;
    used.insert(name);
    In(*it, field, path + "." + name, r, 0);
  }
};

// A whole number in plain decimal: digits, a minus sign first for a
// negative one, no leading zeros; so that two texts never name one key.
template <Integer K> K KeyNumber(const std::string& s, Bound b, const std::string& path, const char* which) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  const bool whole = !s.empty() && end == s.data() + s.size();
  if (whole && ec == std::errc::result_out_of_range) throw Refusal{path, std::string(which) + "must lie " + FromTo(b)};
  if (!whole || ec != std::errc()) {
    // Written otherwise ("+2", " 2", "2 "): say how it is written plainly.
    size_t i = s.find_first_not_of(' ');
    std::string t = i == std::string::npos ? "" : s.substr(i);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    bool minus = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) minus = t[0] == '-', t.erase(0, 1);
    if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos) {
      t.erase(0, std::min(t.find_first_not_of('0'), t.size() - 1));
      if (t == "0") minus = false;
      throw Refusal{path, "key \"" + Shown(s) + "\" is not written plainly: write \"" + (minus ? "-" : "") + t + "\""};
    }
    throw Refusal{path, "key \"" + Shown(s) + "\" is not a number"};
  }
  if (std::to_string(v) != s)  // "02", "-0"
    throw Refusal{path, "key \"" + Shown(s) + "\" is not written plainly: write \"" + std::to_string(v) + "\""};
  if (v < b.lo || v > b.hi) throw Refusal{path, std::string(which) + "must lie " + FromTo(b)};
  return static_cast<K>(v);
}

template <class K> K KeyValue(const std::string& s, const std::string& path, const Range& r, int level) {
  if constexpr (std::is_same_v<K, std::string>) {
    if (s.size() > kStringBytes) throw Refusal{path, "key holds more than " + Num(kStringBytes) + " bytes"};
    return s;
  } else if constexpr (IsPair<K>::value) {
    const size_t comma = s.find(',');
    if (comma == std::string::npos) throw Refusal{path, "key \"" + Shown(s) + "\" is not a pair \"a,b\""};
    using A = typename K::first_type;
    using B = typename K::second_type;
    return {KeyNumber<A>(s.substr(0, comma), KeyBound<A>(r, level, nullptr), path, "the key's first number "),
            KeyNumber<B>(s.substr(comma + 1), KeyBound<B>(r, level + 1, nullptr), path, "the key's second number ")};
  } else {
    return KeyNumber<K>(s, KeyBound<K>(r, level, nullptr), path, "the key ");
  }
}

template <Integer T> void ReadInteger(const InJson& j, T& v, const std::string& path, Bound b) {
  if (!j.is_number()) throw Refusal{path, "must be an integer, not " + TypeName(j)};
  if (!j.is_number_integer()) {
    // An integer too large for 64 bits reads as a float.
    const double d = j.get<double>();
    if (std::trunc(d) == d && std::fabs(d) >= 0x1p63)
      throw Refusal{path, "must lie " + FromTo(b) + ", not " + NumberText(j)};
    throw Refusal{path, "must be an integer, not " + NumberText(j)};
  }
  bool fits;
  if (j.is_number_unsigned()) {
    const uint64_t u = j.get<uint64_t>();
    fits = b.hi >= 0 && u <= static_cast<uint64_t>(b.hi) && (b.lo <= 0 || u >= static_cast<uint64_t>(b.lo));
  } else {
    fits = j.get<int64_t>() >= b.lo && j.get<int64_t>() <= b.hi;
  }
  if (!fits) throw Refusal{path, "must lie " + FromTo(b) + ", not " + NumberText(j)};
  v = j.is_number_unsigned() ? static_cast<T>(j.get<uint64_t>()) : static_cast<T>(j.get<int64_t>());
}

void CheckItems(const InJson& j, const std::string& path, size_t most) {
  if (j.size() > most) throw Refusal{path, "holds more than " + Num(most) + " items"};
}

template <class T> void In(const InJson& j, T& v, const std::string& path, const Range& r, int level) {
  if constexpr (std::is_enum_v<T>) {
    std::string names;
    if (j.is_string())
      for (const auto& [e, name] : EnumNames<T>::names)
        if (j.get<std::string>() == name) {
          v = e;
          return;
        }
    for (const auto& entry : EnumNames<T>::names) names += std::string(names.empty() ? "" : ", ") + entry.second;
    throw Refusal{path, "must be one of " + names};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) throw Refusal{path, "must be true or false, not " + TypeName(j)};
    v = j.get<bool>();
  } else if constexpr (Integer<T>) {
    ReadInteger(j, v, path, ValueBound<T>(r, nullptr));
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!j.is_number()) throw Refusal{path, "must be a number, not " + TypeName(j)};
    const double d = j.get<double>();
    if (!(std::fabs(d) < kFloatRoundsToInfinity)) throw Refusal{path, "is out of the range of a float"};
    if (r.value.Given() && (d < static_cast<double>(r.value.lo) || d > static_cast<double>(r.value.hi)))
      throw Refusal{path, "must lie " + FromTo(r.value) + ", not " + NumberText(j)};
    v = static_cast<T>(d);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) throw Refusal{path, "must be a string, not " + TypeName(j)};
    if (j.get_ref<const std::string&>().size() > kStringBytes)
      throw Refusal{path, "holds more than " + Num(kStringBytes) + " bytes"};
    v = j.get<std::string>();
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    typename T::value_type x{};
    In(j, x, path, r, level);
    v = std::move(x);
  } else if constexpr (HasFields<T>) {
    if (!j.is_object()) throw Refusal{path, "must be an object, not " + TypeName(j)};
    Reader reader{j, path, {}};
    v.Fields(reader);
    for (const auto& item : j.items())
      if (!reader.used.count(item.key())) throw Refusal{path + "." + Shown(item.key()), "is no field of this section"};
  } else if constexpr (IsMap<T>::value) {
    if (!j.is_object()) throw Refusal{path, "must be an object, not " + TypeName(j)};
    CheckItems(j, path, MostItems<typename T::key_type>(r, level));
    T m;
    for (const auto& item : j.items()) {
      const std::string p = path + "." + Shown(item.key());
      auto key = KeyValue<typename T::key_type>(item.key(), p, r, level);
      typename T::mapped_type x{};
      In(item.value(), x, p, r, level + 1);
      m.emplace_hint(m.end(), std::move(key), std::move(x));
    }
    v = std::move(m);
  } else if constexpr (IsPair<T>::value) {
    if (!j.is_array() || j.size() != 2) throw Refusal{path, "must be a list of two"};
    In(j[0], v.first, path + ".0", r, level);
    In(j[1], v.second, path + ".1", r, level);
  } else if constexpr (std::is_array_v<T> || IsStdArray<T>::value) {
    constexpr size_t n = sizeof(v) / sizeof(v[0]);
    if (!j.is_array() || j.size() != n) throw Refusal{path, "must be a list of " + std::to_string(n)};
    for (size_t i = 0; i < n; ++i) In(j[i], v[i], path + "." + std::to_string(i), r, level);
  } else if constexpr (IsSet<T>::value) {  // its items are keys
    if (!j.is_array()) throw Refusal{path, "must be a list, not " + TypeName(j)};
    CheckItems(j, path, MostItems<typename T::value_type>(r, level));
    T out;
    for (size_t i = 0; i < j.size(); ++i) {
      const std::string p = path + "." + std::to_string(i);
      typename T::value_type x{};
      if constexpr (IsPair<typename T::value_type>::value) {
        using A = typename T::value_type::first_type;
        using B = typename T::value_type::second_type;
        if (!j[i].is_array() || j[i].size() != 2) throw Refusal{p, "must be a list of two"};
        ReadInteger(j[i][0], x.first, p + ".0", KeyBound<A>(r, level, nullptr));
        ReadInteger(j[i][1], x.second, p + ".1", KeyBound<B>(r, level + 1, nullptr));
      } else if constexpr (Integer<typename T::value_type>) {
        ReadInteger(j[i], x, p, KeyBound<typename T::value_type>(r, level, nullptr));
      } else {
        In(j[i], x, p, r, level);
      }
      if (!out.insert(std::move(x)).second) throw Refusal{p, "is listed twice"};
    }
    v = std::move(out);
  } else {
    static_assert(IsVector<T>::value);
    if (!j.is_array()) throw Refusal{path, "must be a list, not " + TypeName(j)};
    CheckItems(j, path, r.items);
    T out;
    out.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      typename T::value_type x{};
      In(j[i], x, path + "." + std::to_string(i), r, level);
      out.push_back(std::move(x));
    }
    v = std::move(out);
  }
}

// The ranges a file gives must be the world's own: any part of them, as
// WorldFileText prints them.
void CheckRanges(const InJson& given, const Json& own, const std::string& path) {
  if (own.is_object() && given.is_object()) {
    for (const auto& item : given.items()) {
      const std::string p = path + "." + Shown(item.key());
      auto it = own.find(item.key());
      if (it == own.end()) throw Refusal{p, "is no field of the ranges"};
      CheckRanges(item.value(), *it, p);
    }
  } else if (!(given.is_string() && own.is_string() &&
                 given.get_ref<const std::string&>() == own.get_ref<const std::string&>())) {
    throw Refusal{path, "is not the range the host gives it (leave the ranges out, or keep them as printed)"};
  }
}

// The parser's events built into the document as it reads, with what JSON
// itself allows and a world file does not: a key given twice in one object,
// and nesting deeper than kMaxDepth. Linear in the text.
class Builder {
 public:
  explicit Builder(InJson& root) : root_(root) {}

  bool null() { return Value(nullptr); }
  bool boolean(bool b) { return Value(b); }
  bool number_integer(InJson::number_integer_t v) { return Value(v); }
  bool number_unsigned(InJson::number_unsigned_t v) { return Value(v); }
  bool number_float(InJson::number_float_t v, const std::string&) { return Value(v); }
  bool string(std::string& s) { return Value(std::move(s)); }
  bool binary(InJson::binary_t& b) { return Value(std::move(b)); }
  bool start_object(size_t) { return Open(InJson::object()); }
  bool start_array(size_t) { return Open(InJson::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(std::string& k) {
    Frame& f = stack_.back();
    if (!f.keys.insert(k).second) throw Refusal{Path(false) + "." + Shown(k), "is given twice"};
    f.key = std::move(k);
    return true;
  }
  template <class Exception> bool parse_error(size_t, const std::string&, const Exception& e) {
    error_path_ = Path(true);
    error_ = e.what();
    error_id_ = e.id;
    return false;
  }

  // Where the parser stopped, what it said and the number of its error.
  const std::string& error_path() const { return error_path_; }
  const std::string& error() const { return error_; }
  int error_id() const { return error_id_; }

 private:
  struct Frame {
    InJson* at;
    std::set<std::string> keys;  // an object's keys so far
    std::string key;             // the key of its value being read
  };

  InJson* Place(InJson&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Frame& f = stack_.back();
    if (f.at->is_array()) {
      f.at->push_back(std::move(v));
      return &f.at->back();
    }
    InJson& slot = (*f.at)[f.key];
    slot = std::move(v);
    return &slot;
  }
  bool Value(InJson&& v) {
    Place(std::move(v));
    return true;
  }
  bool Open(InJson&& v) {
    if (stack_.size() >= kMaxDepth)
      throw Refusal{Path(true), "nests lists and objects more than " + Num(kMaxDepth) + " deep"};
    InJson* at = Place(std::move(v));
    stack_.push_back({at, {}, {}});
    return true;
  }
  bool Close() {
    stack_.pop_back();
    return true;
  }
  // The dotted path of the value being read (`inside`: of the one not yet
  // placed in the innermost list), or of the innermost object or list.
  std::string Path(bool inside) const {
    std::string p;
    for (size_t i = 0; i < stack_.size(); ++i) {
      const Frame& f = stack_[i];
      const bool innermost = i + 1 == stack_.size();
      if (innermost && !inside) break;
      if (f.at->is_object())
        p += "." + Shown(f.key);
      else
        p += "." + std::to_string(innermost ? f.at->size() : f.at->size() - 1);
    }
    return p;
  }

  InJson& root_;
  std::vector<Frame> stack_;
  std::string error_path_, error_;
  int error_id_ = 0;
};

// What the JSON library said, without its "[json.exception.NAME.ID] ".
// At most 200 bytes of it: what it read last may be long.
std::string LibraryMessage(const std::string& what) {
  const size_t close = what.find("] ");
  return Shown(what.rfind("[json.exception.", 0) == 0 && close != std::string::npos ? what.substr(close + 2) : what,
               200);
}

std::string Dotted(const std::string& path) { return !path.empty() && path[0] == '.' ? path.substr(1) : path; }

bool Read(const std::string& text, World* world, std::string* error) {
  if (text.size() > kWorldFileMaxBytes) {
    *error = std::string("the text is ") + kTooLarge;
    return false;
  }
  InJson j;
  Builder builder(j);
  World w = *world;
  try {
    if (!InJson::sax_parse(text, &builder)) {
      const bool syntax = builder.error_id() >= 100 && builder.error_id() < 200;  // parse errors, with a place
      const std::string said = LibraryMessage(builder.error());
      *error = syntax || builder.error_path().empty() ? "not valid JSON: " + said
                                                        : Dotted(builder.error_path()) + ": " + said;
      return false;
    }
    if (!j.is_object()) throw Refusal{"the world", "must be an object of sections"};
    Reader r{j, "", {}};
    w.Fields(r);
    for (const auto& item : j.items()) {
      if (item.key() == "ranges") {
        CheckRanges(item.value(), WorldRanges(), "ranges");
      } else if (!r.used.count(item.key())) {
        throw Refusal{Shown(item.key()), "is no section of the world"};
      }
    }
  } catch (const Refusal& f) {
    *error = Dotted(f.path) + ": " + f.what;
    return false;
  } catch (const InJson::exception& e) {  // none is known to reach here; still one line
    *error = "not valid JSON: " + LibraryMessage(e.what());
    return false;
  }
  *world = std::move(w);
  return true;
}

// Reads at most kWorldFileMaxBytes + 1 bytes of the file.
bool ReadAtMost(const std::string& path, std::string* text, std::string* error) {
#ifdef O_LARGEFILE
  const int flags = O_RDONLY | O_CLOEXEC | O_LARGEFILE;
#else
  const int flags = O_RDONLY | O_CLOEXEC;
#endif
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    *error = "cannot read world file " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > kWorldFileMaxBytes) {
    ::close(fd);
    *error = "world file " + path + ": is " + std::to_string(static_cast<uint64_t>(st.st_size)) + " bytes long, " +
             kTooLarge;
    return false;
  }
  std::string out;
  char buffer[65536];
  while (out.size() <= kWorldFileMaxBytes) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      *error = "cannot read world file " + path + " (" + std::strerror(e) + ")";
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (out.size() > kWorldFileMaxBytes) {
    *error = "world file " + path + ": is " + kTooLarge;
    return false;
  }
  *text = std::move(out);
  return true;
}

}  // namespace

std::string WorldFileText(const World& world) {
  Json j = Out(world);
  j["ranges"] = WorldRanges();
  return j.dump(2) + "\n";
}

World WorldOver(const World& base, const World& changes) {
  static const Json plain = Out(World{});
  const Json from = Out(base), given = Out(changes);
  Json patch = Json::object();
  for (const auto& s : from.items())
    for (const auto& f : s.value().items())
      if (f.value() != plain.at(s.key()).at(f.key()) && given.at(s.key()).at(f.key()) == plain.at(s.key()).at(f.key()))
        patch[s.key()][f.key()] = f.value();
  World w = changes;
  std::string error;  // only for a base holding a value out of its range
  if (!patch.empty() && !Read(patch.dump(), &w, &error)) throw std::logic_error("WorldOver: " + error);
  return w;
}

bool ReadWorldFile(const std::string& text, World* world, std::string* error) {
  const bool ok = Read(text, world, error);
  if (!ok) *error = OneLine(*error);
  return ok;
}

bool LoadWorldFile(const std::string& path, World* world, std::string* error) {
  std::string text;
  if (!ReadAtMost(path, &text, error)) {
    *error = OneLine(*error);
    return false;
  }
  if (ReadWorldFile(text, world, error)) return true;
  *error = OneLine("world file " + path + ": ") + *error;
  return false;
}

}  // namespace host
