// Printing the world as a world file: its values field by field, then the
// ranges the fields may hold (host/world_file_ranges.h).
#include "host/world_file_print.h"

#include <charconv>
#include <cstdlib>

#include "host/world_file_ranges.h"

namespace host::world_file {
namespace {

// A float as the shortest decimal that reads back as the same float.
double FloatValue(float f) {
  char b[32];
  auto [end, ec] = std::to_chars(b, b + sizeof b, f);
  *end = 0;
  return std::strtod(b, nullptr);
}

template <class K> std::string KeyText(const K& k) {
  if constexpr (std::is_same_v<K, std::string>)
    return k;
  else if constexpr (IsPair<K>::value)
    return std::to_string(k.first) + "," + std::to_string(k.second);
  else
    return std::to_string(k);
}

template <class T> Json Out(const T& v);

}  // namespace

struct Writer {
  Json j = Json::object();
  template <class T> void operator()(const char* name, T& field, const Range& = {}) { j[name] = Out(field); }
};

namespace {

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

}  // namespace

Json WorldValues(const World& world) { return Out(world); }

}  // namespace host::world_file

namespace host {

std::string WorldFileText(const World& world) {
  world_file::Json j = world_file::WorldValues(world);
  j["ranges"] = world_file::WorldRanges();
  return j.dump(2) + "\n";
}

}  // namespace host
