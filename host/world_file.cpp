#include "host/world_file.h"

#include <array>
#include <charconv>
#include <cmath>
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

namespace host {
namespace {

using Json = nlohmann::ordered_json;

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
      {CharactersWorld::PlayingSense::NonzeroWhenDone, "nonzero_when_done"},
      {CharactersWorld::PlayingSense::ByEffect, "by_effect"}};
};
template <> struct EnumNames<TemplateWorld::Op> {
  static constexpr std::pair<TemplateWorld::Op, const char*> names[] = {
      {TemplateWorld::Op::SaveReleaseAll, "save_release_all"},
      {TemplateWorld::Op::ReleaseAll, "release_all"},
      {TemplateWorld::Op::ClearProgramSlots, "clear_program_slots"},
      {TemplateWorld::Op::RestoreSaved, "restore_saved"}};
};

struct Writer;
struct Reader;
template <class T>
concept HasFields = requires(T& t, Writer& w) { t.Fields(w); };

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
  template <class T> void operator()(const char* name, T& field, int64_t = 0, int64_t = 0, size_t = 0) {
    j[name] = Out(field);
  }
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

template <class T> void In(const Json& j, T& v, const std::string& path);

template <class K> K KeyValue(const std::string& s, const std::string& path) {
  if constexpr (std::is_same_v<K, std::string>) {
    return s;
  } else if constexpr (IsPair<K>::value) {
    const size_t comma = s.find(',');
    if (comma == std::string::npos) throw Refusal{path, "key \"" + s + "\" is not a pair \"a,b\""};
    return {KeyValue<typename K::first_type>(s.substr(0, comma), path),
            KeyValue<typename K::second_type>(s.substr(comma + 1), path)};
  } else {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < std::numeric_limits<K>::min() ||
        v > std::numeric_limits<K>::max())
      throw Refusal{path, "key \"" + s + "\" is not a number in range"};
    return static_cast<K>(v);
  }
}

struct Reader {
  const Json& j;
  std::string path;
  std::set<std::string> used;
  // lo < hi: the bounds of an integer or of each integer of a list;
  // max_items: the most items a list may hold.
  template <class T>
  void operator()(const char* name, T& field, int64_t lo = 0, int64_t hi = 0, size_t max_items = 0) {
    auto it = j.find(name);
    if (it == j.end()) return;
    used.insert(name);
    const std::string p = path + "." + name;
    In(*it, field, p);
    if constexpr (IsVector<T>::value) {
      if (max_items != 0 && field.size() > max_items)
        throw Refusal{p, "holds more than " + std::to_string(max_items) + " items"};
      if constexpr (std::is_integral_v<typename T::value_type>)
        if (lo < hi)
          for (auto x : field)
            if (x < lo || x > hi)
              throw Refusal{p, "items must lie from " + std::to_string(lo) + " to " + std::to_string(hi)};
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      if (lo < hi && (field < lo || field > hi))
        throw Refusal{p, "must lie from " + std::to_string(lo) + " to " + std::to_string(hi)};
    }
  }
};

const char* TypeName(const Json& j) {
  return j.is_number() ? "a number" : j.type_name();
}

template <class T> void In(const Json& j, T& v, const std::string& path) {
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
    if (!j.is_boolean()) throw Refusal{path, std::string("must be true or false, not ") + TypeName(j)};
    v = j.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!j.is_number_integer()) throw Refusal{path, std::string("must be an integer, not ") + TypeName(j)};
    constexpr int64_t lo = std::numeric_limits<T>::min();
    constexpr uint64_t hi = std::numeric_limits<T>::max();
    const bool fits = j.is_number_unsigned() ? j.get<uint64_t>() <= hi : j.get<int64_t>() >= lo;
    if (!fits) throw Refusal{path, "must lie from " + std::to_string(lo) + " to " + std::to_string(hi)};
    v = j.is_number_unsigned() ? static_cast<T>(j.get<uint64_t>()) : static_cast<T>(j.get<int64_t>());
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!j.is_number()) throw Refusal{path, std::string("must be a number, not ") + TypeName(j)};
    const double d = j.get<double>();
    if (!std::isfinite(static_cast<T>(d))) throw Refusal{path, "is out of the range of a float"};
    v = static_cast<T>(d);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) throw Refusal{path, std::string("must be a string, not ") + TypeName(j)};
    v = j.get<std::string>();
  } else if constexpr (IsOptional<T>::value) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    typename T::value_type x{};
    In(j, x, path);
    v = std::move(x);
  } else if constexpr (HasFields<T>) {
    if (!j.is_object()) throw Refusal{path, std::string("must be an object, not ") + TypeName(j)};
    Reader r{j, path, {}};
    v.Fields(r);
    for (const auto& item : j.items())
      if (!r.used.count(item.key())) throw Refusal{path + "." + item.key(), "is no field of this section"};
  } else if constexpr (IsMap<T>::value) {
    if (!j.is_object()) throw Refusal{path, std::string("must be an object, not ") + TypeName(j)};
    T m;
    for (const auto& item : j.items()) {
      const std::string p = path + "." + item.key();
      typename T::mapped_type x{};
      In(item.value(), x, p);
      m[KeyValue<typename T::key_type>(item.key(), p)] = std::move(x);
    }
    v = std::move(m);
  } else if constexpr (IsPair<T>::value) {
    if (!j.is_array() || j.size() != 2) throw Refusal{path, "must be a list of two"};
    In(j[0], v.first, path + ".0");
    In(j[1], v.second, path + ".1");
  } else if constexpr (std::is_array_v<T> || IsStdArray<T>::value) {
    constexpr size_t n = sizeof(v) / sizeof(v[0]);
    if (!j.is_array() || j.size() != n) throw Refusal{path, "must be a list of " + std::to_string(n)};
    for (size_t i = 0; i < n; ++i) In(j[i], v[i], path + "." + std::to_string(i));
  } else {  // vectors and sets
    if (!j.is_array()) throw Refusal{path, std::string("must be a list, not ") + TypeName(j)};
    T out;
    for (size_t i = 0; i < j.size(); ++i) {
      typename T::value_type x{};
      In(j[i], x, path + "." + std::to_string(i));
      if constexpr (IsSet<T>::value) {
        if (!out.insert(std::move(x)).second) throw Refusal{path + "." + std::to_string(i), "is listed twice"};
      } else {
        out.push_back(std::move(x));
      }
    }
    v = std::move(out);
  }
}

}  // namespace

std::string WorldFileText(const World& world) { return Out(world).dump(2) + "\n"; }

bool ReadWorldFile(const std::string& text, World* world, std::string* error) {
  Json j;
  try {
    j = Json::parse(text);
  } catch (const Json::parse_error& e) {
    *error = std::string("not valid JSON: ") + e.what();
    return false;
  }
  World w = *world;
  try {
    Reader r{j, "", {}};
    if (!j.is_object()) throw Refusal{"the world", "must be an object of sections"};
    w.Fields(r);
    for (const auto& item : j.items())
      if (!r.used.count(item.key())) throw Refusal{item.key(), "is no section of the world"};
  } catch (const Refusal& f) {
    *error = (f.path.empty() || f.path[0] != '.' ? f.path : f.path.substr(1)) + ": " + f.what;
    return false;
  }
  *world = std::move(w);
  return true;
}

}  // namespace host
