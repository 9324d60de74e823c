// Reading a world file: the document checked field by field against the
// world's Fields lists and their ranges and set into a copy of the world,
// which replaces the world only when the whole file is read; files read by
// path up to kWorldFileMaxBytes. The document is built as it is parsed
// (host/world_file_builder.h); the world is printed by world_file_print.cpp.
#include "host/world_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/core/printable.h"
#include "host/world_file_builder.h"
#include "host/world_file_common.h"
#include "host/world_file_print.h"
#include "host/world_file_ranges.h"

namespace host {
namespace {

using namespace world_file;

// What a world file larger than kWorldFileMaxBytes is told.
constexpr const char* kTooLarge = "more than the 1 MiB (1048576 bytes) a world file may hold";
static_assert(kWorldFileMaxBytes == 1048576);

// The largest float, and where a double starts to round past it.
constexpr double kFloatMax = FLT_MAX;
const double kFloatRoundsToInfinity = kFloatMax + std::ldexp(1.0, 103);

// ---- Messages: one line (Printable with its UTF-8 letters), each part of
// a path short (Shown, in host/world_file_common.h), the file's name as
// Echoed shows it.

// A number as the message shows it.
std::string NumberText(const InJson& j) {
  if (j.is_number_unsigned()) return std::to_string(j.get<uint64_t>());
  if (j.is_number_integer()) return std::to_string(j.get<int64_t>());
  return j.dump();
}

std::string TypeName(const InJson& j) { return j.is_number() ? "a number" : j.type_name(); }

// ---- Reading: the fields by name, keys and integers within their bounds.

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

// ---- Reading: a helper for each kind of field, In choosing among them.

template <class E> void InEnum(const InJson& j, E& v, const std::string& path) {
  if (j.is_string())
    for (const auto& [e, name] : EnumNames<E>::names)
      if (j.get<std::string>() == name) {
        v = e;
        return;
      }
  throw Refusal{path, "must be one of " + NameList<E>()};
}

void InBool(const InJson& j, bool& v, const std::string& path) {
  if (!j.is_boolean()) throw Refusal{path, "must be true or false, not " + TypeName(j)};
  v = j.get<bool>();
}

// A float: any finite one, or within the field's value range.
template <class F> void InFloat(const InJson& j, F& v, const std::string& path, const Range& r) {
  if (!j.is_number()) throw Refusal{path, "must be a number, not " + TypeName(j)};
  const double d = j.get<double>();
  if (!(std::fabs(d) < kFloatRoundsToInfinity)) throw Refusal{path, "is out of the range of a float"};
  if (r.value.Given() && (d < static_cast<double>(r.value.lo) || d > static_cast<double>(r.value.hi)))
    throw Refusal{path, "must lie " + FromTo(r.value) + ", not " + NumberText(j)};
  v = static_cast<F>(d);
}

void InString(const InJson& j, std::string& v, const std::string& path) {
  if (!j.is_string()) throw Refusal{path, "must be a string, not " + TypeName(j)};
  if (j.get_ref<const std::string&>().size() > kStringBytes)
    throw Refusal{path, "holds more than " + Num(kStringBytes) + " bytes"};
  v = j.get<std::string>();
}

// null unsets the field; anything else is its value.
template <class T>
void InOptional(const InJson& j, std::optional<T>& v, const std::string& path, const Range& r, int level) {
  if (j.is_null()) {
    v.reset();
    return;
  }
  T x{};
  In(j, x, path, r, level);
  v = std::move(x);
}

// An object with Fields of its own: each field it names, and no others.
template <HasFields T> void InObject(const InJson& j, T& v, const std::string& path) {
  if (!j.is_object()) throw Refusal{path, "must be an object, not " + TypeName(j)};
  Reader reader{j, path, {}};
  v.Fields(reader);
  for (const auto& item : j.items())
    if (!reader.used.count(item.key())) throw Refusal{path + "." + Shown(item.key()), "is no field of this section"};
}

// A map: an object whose keys are the map's keys written as text.
template <class K, class T>
void InMap(const InJson& j, std::map<K, T>& v, const std::string& path, const Range& r, int level) {
  if (!j.is_object()) throw Refusal{path, "must be an object, not " + TypeName(j)};
  CheckItems(j, path, MostItems<K>(r, level));
  std::map<K, T> m;
  for (const auto& item : j.items()) {
    const std::string p = path + "." + Shown(item.key());
    auto key = KeyValue<K>(item.key(), p, r, level);
    T x{};
    In(item.value(), x, p, r, level + 1);
    m.emplace_hint(m.end(), std::move(key), std::move(x));
  }
  v = std::move(m);
}

template <class A, class B>
void InPair(const InJson& j, std::pair<A, B>& v, const std::string& path, const Range& r, int level) {
  if (!j.is_array() || j.size() != 2) throw Refusal{path, "must be a list of two"};
  In(j[0], v.first, path + ".0", r, level);
  In(j[1], v.second, path + ".1", r, level);
}

// A C array or std::array: a list of exactly its length.
template <class T> void InFixedList(const InJson& j, T& v, const std::string& path, const Range& r, int level) {
  constexpr size_t n = sizeof(v) / sizeof(v[0]);
  if (!j.is_array() || j.size() != n) throw Refusal{path, "must be a list of " + std::to_string(n)};
  for (size_t i = 0; i < n; ++i) In(j[i], v[i], path + "." + std::to_string(i), r, level);
}

// One item of a set: its items are keys, bounded as keys are.
template <class K> K InSetItem(const InJson& j, const std::string& p, const Range& r, int level) {
  K x{};
  if constexpr (IsPair<K>::value) {
    using A = typename K::first_type;
    using B = typename K::second_type;
    if (!j.is_array() || j.size() != 2) throw Refusal{p, "must be a list of two"};
    ReadInteger(j[0], x.first, p + ".0", KeyBound<A>(r, level, nullptr));
    ReadInteger(j[1], x.second, p + ".1", KeyBound<B>(r, level + 1, nullptr));
  } else if constexpr (Integer<K>) {
    ReadInteger(j, x, p, KeyBound<K>(r, level, nullptr));
  } else {
    In(j, x, p, r, level);
  }
  return x;
}

// A set: a list of different items.
template <class K> void InSet(const InJson& j, std::set<K>& v, const std::string& path, const Range& r, int level) {
  if (!j.is_array()) throw Refusal{path, "must be a list, not " + TypeName(j)};
  CheckItems(j, path, MostItems<K>(r, level));
  std::set<K> out;
  for (size_t i = 0; i < j.size(); ++i) {
    const std::string p = path + "." + std::to_string(i);
    if (!out.insert(InSetItem<K>(j[i], p, r, level)).second) throw Refusal{p, "is listed twice"};
  }
  v = std::move(out);
}

template <class T> void InList(const InJson& j, std::vector<T>& v, const std::string& path, const Range& r, int level) {
  if (!j.is_array()) throw Refusal{path, "must be a list, not " + TypeName(j)};
  CheckItems(j, path, r.items);
  std::vector<T> out;
  out.reserve(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    T x{};
    In(j[i], x, path + "." + std::to_string(i), r, level);
    out.push_back(std::move(x));
  }
  v = std::move(out);
}

// Sets v from j, or throws a Refusal naming `path`. `level` is the key level
// of the map or set v lies in (0 outside any).
template <class T> void In(const InJson& j, T& v, const std::string& path, const Range& r, int level) {
  if constexpr (std::is_enum_v<T>)
    InEnum(j, v, path);
  else if constexpr (std::is_same_v<T, bool>)
    InBool(j, v, path);
  else if constexpr (Integer<T>)
    ReadInteger(j, v, path, ValueBound<T>(r, nullptr));
  else if constexpr (std::is_floating_point_v<T>)
    InFloat(j, v, path, r);
  else if constexpr (std::is_same_v<T, std::string>)
    InString(j, v, path);
  else if constexpr (IsOptional<T>::value)
    InOptional(j, v, path, r, level);
  else if constexpr (HasFields<T>)
    InObject(j, v, path);
  else if constexpr (IsMap<T>::value)
    InMap(j, v, path, r, level);
  else if constexpr (IsPair<T>::value)
    InPair(j, v, path, r, level);
  else if constexpr (std::is_array_v<T> || IsStdArray<T>::value)
    InFixedList(j, v, path, r, level);
  else if constexpr (IsSet<T>::value)
    InSet(j, v, path, r, level);
  else if constexpr (IsVector<T>::value)
    InList(j, v, path, r, level);
  else
    static_assert(IsVector<T>::value, "no world field is of this kind");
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
  // The JSON library takes a NUL byte for the end of the text and would
  // leave what follows it unread.
  if (const size_t nul = text.find('\0'); nul != std::string::npos) {
    const size_t line_start = text.rfind('\n', nul) == std::string::npos ? 0 : text.rfind('\n', nul) + 1;
    const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + nul, '\n'));
    *error = "not valid JSON: a NUL byte at line " + std::to_string(line) + ", column " +
             std::to_string(nul - line_start + 1);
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

// What a world file may be: a regular file or a pipe. Anything else is
// named by its kind.
const char* NotAFileOrPipe(mode_t mode) {
  if (S_ISREG(mode) || S_ISFIFO(mode)) return nullptr;
  if (S_ISDIR(mode)) return "Is a directory";
  if (S_ISCHR(mode)) return "Is a character device, not a file or a pipe";
  if (S_ISBLK(mode)) return "Is a block device, not a file or a pipe";
  if (S_ISSOCK(mode)) return "Is a socket, not a file or a pipe";
  return "Is not a file or a pipe";
}

std::string Seconds(int ms) {
  char b[32];
  std::snprintf(b, sizeof b, "%g second%s", ms / 1000.0, ms == 1000 ? "" : "s");
  return b;
}

using Clock = std::chrono::steady_clock;

// Waits until fd has data or its writer is gone, at most until `until`:
// 1 when it has, 0 when the time ran out, -1 on an error.
int WaitReadable(int fd, Clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX)));
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

// Reads at most kWorldFileMaxBytes + 1 bytes of the file. The file is opened
// without blocking, so that a named pipe that nothing writes to opens at
// once; a pipe is then read as its writer sends, every wait bounded by
// `waits`.
bool ReadAtMost(const std::string& path, const PipeWaits& waits, std::string* text, std::string* error) {
  const std::string shown = Echoed(path);
  const auto cannot = [&](const std::string& why) {
    *error = "cannot read world file " + shown + " (" + why + ")";
    return false;
  };
  // Its kind first: opening a device may wait, or act on the device.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return cannot(std::strerror(errno));
  if (const char* kind = NotAFileOrPipe(st.st_mode)) return cannot(kind);
#ifdef O_LARGEFILE
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_LARGEFILE;
#else
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
#endif
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return cannot(std::strerror(errno));
  const FdCloser closer{fd};
  // And again as opened: the name may have been given another file.
  if (::fstat(fd, &st) != 0) return cannot(std::strerror(errno));
  if (const char* kind = NotAFileOrPipe(st.st_mode)) return cannot(kind);
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > kWorldFileMaxBytes) {
    *error = "world file " + shown + ": is " + std::to_string(static_cast<uint64_t>(st.st_size)) + " bytes long, " +
             kTooLarge;
    return false;
  }
  const bool pipe = S_ISFIFO(st.st_mode);
  const auto opened = Clock::now();
  const auto writer_by = opened + std::chrono::milliseconds(waits.writer_ms);
  const auto text_by = opened + std::chrono::milliseconds(waits.text_ms);
  // Whether the pipe has had a writer since it was opened: an empty read is
  // then its end, before that a writer not come yet.
  bool writer_seen = !pipe;
  const auto too_slow = [&] {
    *error = "world file " + shown + ": is a pipe whose writer did not end it within " + Seconds(waits.text_ms);
    return false;
  };
  std::string out;
  char buffer[65536];
  while (out.size() <= kWorldFileMaxBytes) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
      writer_seen = true;
      if (pipe && Clock::now() > text_by) return too_slow();
      continue;
    }
    if (n == 0 && writer_seen) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return cannot(std::strerror(errno));
    if (n < 0) writer_seen = true;  // a writer holds the pipe open and has sent nothing yet
    const int r = WaitReadable(fd, writer_seen ? text_by : std::min(writer_by, text_by));
    if (r < 0) return cannot(std::strerror(errno));
    if (r == 0 && writer_seen) return too_slow();
    if (r == 0) {
      // A writer that opened the pipe but sent nothing shows only to a read.
      const ssize_t m = ::read(fd, buffer, sizeof buffer);
      if (m > 0) out.append(buffer, static_cast<size_t>(m));
      if (m == 0) {
        *error = "world file " + shown + ": is a pipe that nothing writes to (no writer within " +
                 Seconds(waits.writer_ms) + ")";
        return false;
      }
      if (m < 0 && errno != EAGAIN && errno != EINTR) return cannot(std::strerror(errno));
    }
    // Data, a writer that came (and perhaps went), or the end.
    writer_seen = true;
  }
  if (out.size() > kWorldFileMaxBytes) {
    *error = "world file " + shown + ": is " + kTooLarge;
    return false;
  }
  *text = std::move(out);
  return true;
}

}  // namespace

World WorldOver(const World& base, const World& changes) {
  using world_file::Json;
  static const Json plain = world_file::WorldValues(World{});
  const Json from = world_file::WorldValues(base), given = world_file::WorldValues(changes);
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
  if (!ok) *error = Printable(*error, Letters::kUtf8);
  return ok;
}

bool LoadWorldFile(const std::string& path, World* world, std::string* error, const PipeWaits& waits) {
  std::string text;
  if (!ReadAtMost(path, waits, &text, error)) return false;
  if (ReadWorldFile(text, world, error)) return true;
  *error = "world file " + Echoed(path) + ": " + *error;
  return false;
}

}  // namespace host
