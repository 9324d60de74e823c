// fxplay: plays one plug-in in the test host and prints a summary.
//
// PLUGIN is spell_NNNN (the built shared object, or with --dll the DLL in
// out/dll) or a file. Its exit statuses are host::kExitCodes (driver.h),
// which --help prints.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "fxplay_version.h"
#include "host/core/printable.h"
#include "host/driver/driver.h"
#include "host/world_file.h"

namespace {

constexpr const char* kOptionsHelp =
    "usage: fxplay [options] PLUGIN\n"
    "  PLUGIN            spell_NNNN (a built plug-in) or a file: a .so or a .dll\n"
    "                    (in the current folder where no folder is given)\n"
    "  --targets N       number of targets, 0 to 32 (default 3)\n"
    "  --seed S          seed of the random sequences, 0 to 4294967295 (default 1)\n"
    "  --frames MAX      frame cap, 1 to 1000000 (default 6000)\n"
    "  --frame-step K    the host's frame step, 1 to 100 (default 1)\n"
    "  --extra N         frames played after the end report, 0 to 1000 (default 0)\n"
    "  --call-bound S    processor seconds each call into plug-in code may take\n"
    "                    before the play is stopped, 1 to 3600 (default 10, or\n"
    "                    120 where 32-bit code runs through an emulator)\n"
    "  --trace FILE|-    write every host call and overlay call as JSON Lines,\n"
    "                    frame by frame as the plug-in plays\n"
    "  --same-trace OTHER  play OTHER (the plug-in's other build, a shared object\n"
    "                    or a DLL) after PLUGIN in the same world and compare the\n"
    "                    two runs call by call\n"
    "  --world FILE      set the host's world from a JSON file (see --print-world),\n"
    "                    on top of the plug-in's own world file (NAME.world.json\n"
    "                    beside it), where it has one\n"
    "  --print-world     print the world as such a file and exit: the host's\n"
    "                    defaults, with PLUGIN's own world, --world and the\n"
    "                    options applied where given\n"
    "  --dll             play the DLL through the host's own loader\n"
    "  --quiet           print the summary only when the play fails\n"
    "  --list            print every built plug-in with its family folder\n"
    "                    (effects/families/FOLDER), or - for one in no family, and exit\n"
    "  -h, --help        print this and exit\n"
    "  --version         print the commit fxplay was built from and exit\n"
    "Options take their values as --opt VALUE or --opt=VALUE; -- ends them.\n";

// The usage: the options, then the exit statuses from their one table,
// each wrapped to the width of a terminal.
std::string Usage() {
  std::string s = kOptionsHelp;
  s += "exit status:\n";
  for (const host::ExitCodeText& e : host::kExitCodes) {
    std::string line = "  " + std::to_string(e.code);
    size_t width = line.size();
    for (std::string_view rest = e.text; !rest.empty();) {
      const size_t space = rest.find(' ');
      const std::string_view word = rest.substr(0, space);
      if (width + 1 + word.size() > 79) {
        line += "\n   ";
        width = 3;
      }
      line += " ";
      line += word;
      width += 1 + word.size();
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    s += line + "\n";
  }
  return s;
}

int Refuse(const std::string& why) {
  std::fprintf(stderr, "fxplay: %s\n", why.c_str());
  return host::kExitRefused;
}

// " (the reason)" of an errno, or nothing where none was set.
std::string Reason(int error) { return error == 0 ? "" : std::string(" (") + std::strerror(error) + ")"; }

// A text of the command line (a name, a value, a file's name) as a line
// echoes it: one line of a readable length (host::Echoed).
std::string Echo(std::string_view text) { return host::Echoed(text); }

// Writes `text` to standard output and flushes it: 0, or the refusal (3)
// where it cannot be written.
int PrintOut(const std::string& text, const char* what) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    return Refuse(std::string("cannot write ") + what + " to standard output" + Reason(errno));
  return 0;
}

// A decimal number, digits only, within [lo, hi].
std::optional<int64_t> ParseNumber(const std::string& s, int64_t lo, int64_t hi) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::string BuiltPath(const std::string& name, bool dll) {
  return dll ? std::string(FX_DLL_DIR) + "/" + name + ".dll" : std::string(FX_SO_DIR) + "/" + name + ".so";
}

// The build's list of its plug-ins, each on a line of its own with its
// family folder (or -), as the build writes it.
constexpr const char* kPluginList = FX_SO_DIR "/families.tsv";

// Whether a plug-in's name (spell_NNNN) or a family folder's stands in a
// line of the list.
bool ListedName(std::string_view s) {
  return s.size() == 10 && s.starts_with("spell_") && s.find_first_not_of("0123456789", 6) == std::string_view::npos;
}
bool ListedFolder(std::string_view s) {
  return s == "-" ||
         (!s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string_view::npos);
}

// The built plug-ins (shared objects, or DLLs with `dll`), by name, with
// their family folders as the build lists them (- for none): the listed
// ones whose file is built. A list that cannot be read or is damaged (a line
// that is no name and folder, a name given twice, none at all) is refused:
// nothing, and why in *error.
std::optional<std::map<std::string, std::string>> BuiltPlugins(bool dll, std::string* error) {
  const auto damaged = [&](const std::string& why) {
    *error = std::string("the build's list of plug-ins ") + kPluginList + " " + why + "; ./build.sh writes it afresh";
    return std::nullopt;
  };
  std::ifstream list(kPluginList);
  if (!list) return damaged("cannot be read" + Reason(errno));
  std::map<std::string, std::string> family;
  int number = 0;
  for (std::string line; std::getline(list, line);) {
    ++number;
    const size_t tab = line.find('\t');
    const std::string name = line.substr(0, tab);
    if (tab == std::string::npos || !ListedName(name) || !ListedFolder(std::string_view(line).substr(tab + 1)))
      return damaged("is damaged: line " + std::to_string(number) + " is no plug-in's name and family folder (" +
                     host::Echoed(line, 40) + ")");
    if (!family.emplace(name, line.substr(tab + 1)).second)
      return damaged("is damaged: line " + std::to_string(number) + " lists " + name + " again");
  }
  if (list.bad()) return damaged("cannot be read" + Reason(errno));
  if (family.empty()) return damaged("lists no plug-in");
  std::map<std::string, std::string> built;
  for (auto& [name, folder] : family) {
    struct stat st{};
    if (::stat(BuiltPath(name, dll).c_str(), &st) == 0) built.emplace(name, folder);
  }
  return built;
}

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The number a name ends in (spell_0412: 412), or -1.
long TrailingNumber(const std::string& s) {
  const size_t digits = s.find_last_not_of("0123456789") + 1;
  if (digits == s.size() || s.size() - digits > 9) return -1;
  return std::stol(s.substr(digits));
}

// The refusal of a name no built plug-in has: the nearest built names (by
// the letters to change, then by their numbers; none for a name far longer
// than theirs), and where to see them all.
std::string UnknownName(const std::string& name, bool dll) {
  const char* what = dll ? "DLL" : "plug-in";
  std::string error;
  const auto built = BuiltPlugins(dll, &error);
  if (!built)
    return std::string("no built ") + what + " is named " + Echo(name) + " (the nearest cannot be named: " + error + ")";
  if (built->empty()) return std::string("no ") + what + " is built yet (run ./build.sh): none is named " + Echo(name);
  std::vector<std::tuple<size_t, long, std::string>> near;
  const long number = TrailingNumber(name);
  if (name.size() <= 64) {
    for (const auto& entry : *built) {
      const long other = TrailingNumber(entry.first);
      near.emplace_back(EditDistance(name, entry.first), number < 0 || other < 0 ? 0 : std::labs(number - other),
                        entry.first);
    }
  }
  std::sort(near.begin(), near.end());
  std::string s = std::string("no built ") + what + " is named " + Echo(name) + " (";
  if (!near.empty()) s += "the nearest: ";
  for (size_t i = 0; i < std::min<size_t>(3, near.size()); ++i) s += (i == 0 ? "" : ", ") + std::get<2>(near[i]);
  return s + (near.empty() ? "" : "; ") + "fxplay " + (dll ? "--dll " : "") + "--list lists them all)";
}

// What a file that is no regular file is, for its refusal.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// A plug-in as the command line names it: the file played, the name the
// command line gave it as lines echo it, and whether it plays as a DLL.
struct PluginArg {
  std::string path, shown;
  bool dll = false;
};

// What a plug-in file holds by its first bytes: a shared object (ELF), a DLL
// (MZ), or neither.
enum class FileKind { kSharedObject, kDll, kOther };
FileKind KindOfFile(const std::string& path) {
  char magic[4] = {};
  std::ifstream file(path, std::ios::binary);
  file.read(magic, sizeof magic);
  if (std::memcmp(magic, "\x7f" "ELF", 4) == 0) return FileKind::kSharedObject;
  if (magic[0] == 'M' && magic[1] == 'Z') return FileKind::kDll;
  return FileKind::kOther;
}

bool EndsWithDll(const std::string& s) {
  return s.size() >= 4 && (s.compare(s.size() - 4, 4, ".dll") == 0 || s.compare(s.size() - 4, 4, ".DLL") == 0);
}

// The file a PLUGIN (or --same-trace) argument names: a name with a folder
// or an extension is a file (in the current folder where it names none, not
// one the system's loader searches for); a plain name is the built plug-in's
// file, or, where none is built, a file of that name in the current folder.
// Refuses a name nothing answers and a file that is no regular file.
std::optional<PluginArg> FindPlugin(const std::string& arg, bool dll, std::string* error) {
  PluginArg p{arg, Echo(arg), dll};
  struct stat st{};
  if (arg.find_first_of("/.") == std::string::npos) {
    p.path = BuiltPath(arg, dll);
    if (::stat(p.path.c_str(), &st) == 0) return p;
    if (::lstat(arg.c_str(), &st) != 0) {
      *error = UnknownName(arg, dll);
      return std::nullopt;
    }
    p.path = "./" + arg;
  } else if (arg.find('/') == std::string::npos) {
    p.path = "./" + arg;
  }
  if (::stat(p.path.c_str(), &st) != 0) {
    const int why = errno;
    *error = p.shown + ": no such plug-in file" + Reason(why == ENOENT ? 0 : why);
    const std::string stem = host::PluginName(arg);
    if (why == ENOENT && arg.find('/') == std::string::npos && ::stat(BuiltPath(stem, false).c_str(), &st) == 0)
      *error += " (a built plug-in is named without its extension: fxplay " + stem + ")";
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = p.shown + ": is " + KindOf(st.st_mode) + ", not a plug-in file";
    return std::nullopt;
  }
  return p;
}

// The file --same-trace names: a plain name is the built plug-in's other
// build; a file plays as what it holds, a shared object or a DLL.
std::optional<PluginArg> FindOther(const std::string& arg, const PluginArg& first, std::string* error) {
  std::optional<PluginArg> p = FindPlugin(arg, !first.dll, error);
  if (!p) return p;
  const FileKind kind = KindOfFile(p->path);
  if (kind == FileKind::kOther) {
    *error = "--same-trace " + p->shown + ": is neither a shared object nor a DLL (OTHER is either build of a plug-in)";
    return std::nullopt;
  }
  p->dll = kind == FileKind::kDll;
  return p;
}

// A side of a comparison as its lines name it: its file's name (with the
// folder given, for `whole`) and its kind.
std::string Label(const PluginArg& p, bool whole) {
  const std::string file =
      whole && p.shown.find('/') != std::string::npos ? p.shown : Echo(p.path.substr(p.path.find_last_of('/') + 1));
  return file + (p.dll ? " (DLL)" : " (shared object)");
}

// Tapes a run as it plays.
struct TapeSink final : host::TraceSink {
  host::TraceTape tape;
  void Put(std::span<const uint32_t> event) override { tape.Add(event); }
};

struct Run {
  int status = 0;                 // a play's exit status
  std::string line;               // its summary line, or why it could not be loaded
  std::vector<std::string> more;  // the failures its line does not show
  std::optional<std::string> missing_world;  // a failed play's missing world file (MissingWorldFile)
};

// The world file beside a plug-in file, as host::LoadPluginWorld finds it.
std::string PluginWorldPath(const std::string& plugin_path) {
  return std::filesystem::path(plugin_path).replace_extension(".world.json").string();
}

// A file's bytes, or nothing where it cannot be read.
std::optional<std::string> FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The file of the built plug-in that holds the same bytes as the file at
// `path`, under any name: a shared object of the build, or a DLL of the
// build or of its test plug-ins; nothing where none does.
std::optional<std::string> BuiltTwin(const std::string& path) {
  const FileKind kind = KindOfFile(path);
  if (kind == FileKind::kOther) return std::nullopt;
  const std::vector<std::string> dirs = kind == FileKind::kDll
      ? std::vector<std::string>{FX_DLL_DIR, FX_OUT_DIR "/test-dll"} : std::vector<std::string>{FX_SO_DIR};
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  std::optional<std::string> bytes;
  for (const std::string& dir : dirs) {
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      if (e.path().extension() != (kind == FileKind::kDll ? ".dll" : ".so") || e.file_size(ec) != size || ec) continue;
      if (!bytes && !(bytes = FileBytes(path))) return std::nullopt;
      if (FileBytes(e.path().string()) == bytes) return e.path().string();
    }
  }
  return std::nullopt;
}

// For a play that failed: the line that says so where the file played has
// no world file beside it while the built plug-in of its bytes, under its
// name or another, plays with one (a copy made without it plays in the plain
// defaults).
std::optional<std::string> MissingWorldFile(const PluginArg& p) {
  struct stat st{};
  const std::string beside = PluginWorldPath(p.path);
  if (::stat(beside.c_str(), &st) == 0) return std::nullopt;
  const std::optional<std::string> twin = BuiltTwin(p.path);
  if (!twin) return std::nullopt;
  const std::string built = PluginWorldPath(*twin), twin_name = host::PluginName(*twin);
  if (::stat(built.c_str(), &st) != 0) return std::nullopt;
  const std::string name = Echo(beside.substr(beside.find_last_of('/') + 1));
  if (twin_name + ".world.json" == name)
    return p.shown + " has no " + name + " beside it, and the built " + twin_name + " plays with one: copy " + built +
           " beside it";
  return p.shown + " has no " + name + " beside it, and the built " + twin_name + ", whose file it is a copy of, " +
         "plays with one: copy " + built + " beside it as " + name;
}

Run PlayOne(const PluginArg& p, const std::string& label, const host::World& world,
            const host::PlayOptions& options, const std::function<void(host::HostCore&)>& made) {
  host::PlayResult r = host::PlayFile(p.path, p.dll, world, options, made, [&](host::HostCore& h) {
    h.SetTraceSink(nullptr);
    h.SetTraceWriter(nullptr);
  });
  if (r.status == host::kCannotLoad) {
    // The file as the command line named it.
    if (r.message.rfind(p.path + ":", 0) == 0) r.message = p.shown + r.message.substr(p.path.size());
    return {host::kExitRefused, r.message, {}};
  }
  Run run{host::ExitStatus(r.status), host::SummaryLine(label, r), host::FailuresNotInLine(r)};
  if (run.status != host::kExitEnded) run.missing_world = MissingWorldFile(p);
  return run;
}

// What the command line sets of the world.
struct WorldOptions {
  std::optional<std::string> file;
  std::optional<int64_t> targets, seed, frame_step;
};

// The world of a play: the host's defaults, the plug-in's own world file
// beside it (for a plug-in named by `path`), the world file given, then the
// options that set parts of it.
bool MakeWorld(const std::string& path, const WorldOptions& given, host::World* world, std::string* error) {
  if (!path.empty() && !host::LoadPluginWorld(path, world, error)) return false;
  if (given.file && !host::LoadWorldFile(*given.file, world, error)) return false;
  if (given.targets) {
    world->battle.targets.clear();
    for (int t = 1; t <= *given.targets; ++t) world->battle.targets.push_back(t);
  }
  if (given.seed) world->effect.seed = static_cast<uint32_t>(*given.seed);
  if (given.frame_step) world->effect.frame_step = static_cast<int32_t>(*given.frame_step);
  return true;
}

// What the command line asks for.
struct CommandLine {
  host::PlayOptions options;
  WorldOptions given;
  std::optional<std::string> trace, same_trace;
  std::string plugin_arg;
  bool dll = false, quiet = false, list = false, print_world = false;
};

enum OptionId : int {
  kHelp = 'h',
  kTargets = 256,
  kSeed,
  kFrames,
  kFrameStep,
  kExtra,
  kCallBound,
  kTrace,
  kSameTrace,
  kWorld,
  kPrintWorld,
  kDll,
  kQuiet,
  kList,
  kVersion,
};

// The options, as getopt_long reads them.
constexpr option kOptions[] = {
    {"targets", required_argument, nullptr, kTargets},     {"seed", required_argument, nullptr, kSeed},
    {"frames", required_argument, nullptr, kFrames},       {"frame-step", required_argument, nullptr, kFrameStep},
    {"extra", required_argument, nullptr, kExtra},         {"call-bound", required_argument, nullptr, kCallBound},
    {"trace", required_argument, nullptr, kTrace},         {"same-trace", required_argument, nullptr, kSameTrace},
    {"world", required_argument, nullptr, kWorld},         {"print-world", no_argument, nullptr, kPrintWorld},
    {"dll", no_argument, nullptr, kDll},                   {"quiet", no_argument, nullptr, kQuiet},
    {"list", no_argument, nullptr, kList},                 {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},           {nullptr, 0, nullptr, 0},
};

// The numeric options' ranges.
struct NumberRange {
  int id;
  int64_t lo, hi;
};
constexpr NumberRange kNumberRanges[] = {{kTargets, 0, 32},      {kSeed, 0, UINT32_MAX}, {kFrames, 1, 1000000},
                                         {kFrameStep, 1, 100},   {kExtra, 0, 1000},      {kCallBound, 1, 3600}};

// An option's name as the command line writes it.
std::string OptionName(int id) {
  for (const option& o : kOptions)
    if (o.name != nullptr && o.val == id) return std::string("--") + o.name;
  return "-" + std::string(1, static_cast<char>(id));
}

// What an option's value must be.
std::string Takes(int id) {
  for (const NumberRange& n : kNumberRanges)
    if (n.id == id) return "a decimal number from " + std::to_string(n.lo) + " to " + std::to_string(n.hi);
  if (id == kTrace) return "a file name or -";
  if (id == kSameTrace) return "the other build's file";
  return "a file name";
}

// Why getopt_long refused the element `arg` of the command line (`got` '?'
// or ':', `id` its optopt).
std::string OptionRefusal(int got, int id, const std::string& arg) {
  if (got == ':') return OptionName(id) + " takes " + Takes(id);
  const bool long_option = arg.rfind("--", 0) == 0;
  if (!long_option)
    return "unknown option -" + Echo(std::string(1, static_cast<char>(id))) + " (fxplay --help lists them)";
  if (id != 0) return OptionName(id) + " takes no value, not " + Echo(arg);
  // An unknown long option, or the beginning of more than one.
  const std::string name = arg.substr(2, arg.find('=') - 2);
  std::vector<std::string> could;
  for (const option& o : kOptions)
    if (o.name != nullptr && std::string_view(o.name).starts_with(name)) could.push_back(std::string("--") + o.name);
  if (could.size() > 1) {
    std::string s = "ambiguous option " + Echo(arg) + " (it could be ";
    for (size_t i = 0; i < could.size(); ++i) s += (i == 0 ? "" : i + 1 == could.size() ? " or " : ", ") + could[i];
    return s + ")";
  }
  return "unknown option " + Echo(arg) + " (fxplay --help lists them)";
}

// Reads the command line into *c through glibc's getopt_long: the
// conventions people know from the system's own tools (--opt VALUE and
// --opt=VALUE, unique abbreviations, -- to end the options, options after
// PLUGIN), on every system the host runs on with nothing to install, while
// fxplay words each refusal itself, one line that echoes what was given (a
// library such as CLI11 would be a package more, with messages and help of
// its own to reword). Returns the exit status when fxplay stops here: 0
// after --help or --version, 3 after a refusal.
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine* c) {
  std::optional<std::string> refusal;
  bool help = false, version = false;
  std::vector<std::string> modes;  // the options that do one thing and exit, as given
  const auto refuse = [&](const std::string& why) {
    if (!refusal) refusal = why;
  };
  const auto mode = [&](int id, bool* on) {
    if (!*on) modes.push_back(OptionName(id));
    *on = true;
  };
  // A numeric option's value, or a refusal naming the option, its range and
  // the value given.
  const auto number = [&](int id, std::optional<int64_t>* out) {
    const NumberRange& n = *std::find_if(std::begin(kNumberRanges), std::end(kNumberRanges),
                                         [&](const NumberRange& r) { return r.id == id; });
    *out = ParseNumber(optarg, n.lo, n.hi);
    if (!*out) refuse(OptionName(id) + " takes " + Takes(id) + ", not '" + Echo(optarg) + "'");
    return out->has_value();
  };
  // A file option's value: a name, not an empty text, given once.
  const auto file = [&](int id, std::optional<std::string>* out) {
    if (*optarg == 0) refuse(OptionName(id) + " takes " + Takes(id) + ", not an empty name");
    if (*out) refuse(OptionName(id) + " is given twice (" + Echo(**out) + " and " + Echo(optarg) + "): give it once");
    *out = optarg;
  };
  opterr = 0;
  optind = 0;  // a fresh scan (glibc's reset)
  for (int got; (got = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
    std::optional<int64_t> v;
    switch (got) {
      case kHelp: help = true; break;
      case kVersion: mode(got, &version); break;
      case kTargets: number(got, &c->given.targets); break;
      case kSeed: number(got, &c->given.seed); break;
      case kFrameStep: number(got, &c->given.frame_step); break;
      case kFrames:
        if (number(got, &v)) c->options.max_frames = static_cast<int>(*v);
        break;
      case kExtra:
        if (number(got, &v)) c->options.extra_frames = static_cast<int>(*v);
        break;
      case kCallBound:
        if (number(got, &v)) c->options.call_bound_seconds = static_cast<double>(*v);
        break;
      case kTrace: file(got, &c->trace); break;
      case kSameTrace: file(got, &c->same_trace); break;
      case kWorld: file(got, &c->given.file); break;
      case kPrintWorld: mode(got, &c->print_world); break;
      case kDll: c->dll = true; break;
      case kQuiet: c->quiet = true; break;
      case kList: mode(got, &c->list); break;
      default: refuse(OptionRefusal(got, optopt, argv[optind - 1])); break;
    }
  }
  if (help) return PrintOut(Usage(), "the help");
  if (refusal) return Refuse(*refusal);
  if (modes.size() > 1)
    return Refuse(modes[0] + (modes.size() > 2 ? ", " + modes[1] + " and " + modes[2] : " and " + modes[1]) +
                  " each do one thing and exit: give one of them");
  if (version) return PrintOut(std::string("fxplay built from ") + FX_BUILT_FROM + "\n", "the version");
  if (c->list && optind < argc)
    return Refuse("--list lists every built plug-in and takes no plug-in's name (" + Echo(argv[optind]) +
                  " was given)");
  for (int i = optind; i < argc; ++i) {
    if (argv[i][0] == 0) return Refuse("no plug-in named (an empty name was given)");
    if (!c->plugin_arg.empty())
      return Refuse("one plug-in at a time (" + Echo(c->plugin_arg) + " and " + Echo(argv[i]) + " were given)");
    c->plugin_arg = argv[i];
  }
  if (c->trace && c->same_trace) return Refuse("--trace and --same-trace are one play and two: give one of them");
  return std::nullopt;
}

// The usage and the built plug-ins, for a command line that names none.
int RefuseNoPlugin(bool dll) {
  std::fputs(Usage().c_str(), stderr);
  std::string error;
  if (const auto built = BuiltPlugins(dll, &error)) {
    std::fprintf(stderr, "built plug-ins (%zu):", built->size());
    for (const auto& entry : *built) std::fprintf(stderr, " %s", entry.first.c_str());
    std::fputs("\n", stderr);
  } else {
    std::fprintf(stderr, "fxplay: %s\n", error.c_str());
  }
  return Refuse("no plug-in named");
}

// Whether two files are one (the same file, under any of its names).
bool SameFile(const struct stat& a, const std::string& path) {
  struct stat b{};
  return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The real path of a folder of the build, with a slash after it.
std::string FolderOf(const char* dir) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(dir, ec);
  return ec ? std::string() : real.string() + "/";
}

// The build's folders whose every file is the build's: its plug-ins' (with
// their world files and the list of plug-ins), then its own files, its
// player and the probe its script runs.
constexpr const char* kPluginFolders[] = {FX_SO_DIR, FX_DLL_DIR, FX_OUT_DIR "/test-dll"};
constexpr const char* kBuildFolders[] = {FX_BUILD_DIR, FX_BUILD_DIR "/tools", FX_BUILD_DIR "/probe32"};

// What a file that lies in one of those folders is (`real` its real path):
// a built plug-in, its world file, the build's list of plug-ins, or another
// file the build made; empty where it lies in none of them.
std::string BuildFile(const std::string& real) {
  const size_t slash = real.find_last_of('/');
  const std::string folder = real.substr(0, slash + 1), name = real.substr(slash + 1), stem = host::PluginName(name);
  for (const char* dir : kPluginFolders) {
    if (folder != FolderOf(dir)) continue;
    if (name == "families.tsv") return "the build's list of plug-ins";
    if (name.ends_with(".world.json")) return "the world file of the built " + Echo(name.substr(0, name.size() - 11));
    if (name.ends_with(".so")) return "the shared object of the built " + Echo(stem);
    if (name.ends_with(".dll")) return "the DLL of the built " + Echo(stem);
    return "a file the build made";
  }
  for (const char* dir : kBuildFolders)
    if (folder == FolderOf(dir)) return "a file the build made";
  return "";
}

// BuildFile of the file `st` names at `path`, or of a name it has in the
// build's folders (a hard link to one of their files).
std::string BuildFileOf(const struct stat& st, const std::string& path) {
  std::error_code ec;
  const std::string what = BuildFile(std::filesystem::canonical(path, ec).string());
  if (!what.empty() || st.st_nlink < 2) return what;
  const auto in = [&](const auto& folders) {
    for (const char* dir : folders)
      for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (SameFile(st, e.path().string())) return BuildFile(std::filesystem::canonical(e.path(), ec).string());
    return std::string();
  };
  const std::string linked = in(kPluginFolders);
  return linked.empty() ? in(kBuildFolders) : linked;
}

// A --trace file that is one of the files the play reads (the plug-in, its
// world file beside it, the --world file), a file fxplay itself runs from
// (the fxplay script, the player) or one the build made and reads, under any
// name: opening it for the trace would empty it. Returns the refusal, or
// nothing.
std::optional<std::string> TraceOverwrites(const CommandLine& c, const std::string& path) {
  struct stat trace{};
  if (!c.trace || *c.trace == "-" || ::stat(c.trace->c_str(), &trace) != 0) return std::nullopt;
  const auto refusal = [&](const std::string& what) {
    return "--trace " + Echo(*c.trace) + " names " + what + ": the trace would overwrite it";
  };
  std::vector<std::pair<std::string, std::string>> read = {{"the plug-in file", path},
                                                           {"the plug-in's world file", PluginWorldPath(path)}};
  if (c.given.file) read.emplace_back("the world file", *c.given.file);
  for (const auto& [what, file] : read)
    if (SameFile(trace, file)) return refusal(what + " " + Echo(file));
  const std::pair<const char*, const char*> runs[] = {
      {"the fxplay script", FX_SOURCE_DIR "/fxplay"},
      {"the script that finds the player", FX_SOURCE_DIR "/tools/player.sh"},
      {"the player", FX_BUILD_DIR "/tools/fxplay"}};
  for (const auto& [what, file] : runs)
    if (SameFile(trace, file)) return refusal(what);
  if (const std::string what = BuildFileOf(trace, *c.trace); !what.empty()) return refusal(what);
  return std::nullopt;
}

// The trace file, open for writing and not yet emptied (the writer empties
// it as the play writes its first line), and whether fxplay made it.
struct TraceFile {
  std::FILE* file = nullptr;
  bool made = false;
};

// Opens the trace file, waiting on nothing longer than the world reader
// does: a named pipe opens for writing only once something reads it, and one
// that nothing opens within the world reader's wait for a writer is refused.
// A file that exists is kept as it is: a play refused before it starts
// writes nothing into it.
std::optional<TraceFile> OpenTrace(const std::string& path, std::string* error) {
  if (path == "-") return TraceFile{stdout, false};
  const int wait_ms = host::PipeWaits{}.writer_ms;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  struct stat st{};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  const bool pipe = exists && S_ISFIFO(st.st_mode);
  const auto cannot = [&](int why) {
    *error = "cannot open trace file " + Echo(path) + Reason(why);
    return std::nullopt;
  };
  // A file that does not exist is made (O_EXCL: by fxplay, which removes it
  // again where the play is refused); one that exists, or a symbolic link
  // to none, is opened as it is.
  for (bool made = !exists;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (made ? O_EXCL : 0) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                          0666);
    if (fd >= 0) {
      std::FILE* f = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? ::fdopen(fd, "wb") : nullptr;
      if (f != nullptr) return TraceFile{f, made};
      const int why = errno;
      ::close(fd);
      if (made) ::unlink(path.c_str());
      return cannot(why);
    }
    if (errno == EINTR) continue;
    if (errno == EEXIST && made) {
      made = false;
      continue;
    }
    if (!pipe || errno != ENXIO) return cannot(errno);
    if (std::chrono::steady_clock::now() >= until) {
      *error = "trace file " + Echo(path) + ": is a pipe that nothing reads (no reader within " +
               std::to_string(wait_ms / 1000) + " seconds)";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Prints the summary lines of the play and of the other build's (with
// --same-trace, `differs` the first call the two differ at, or -1), and
// returns fxplay's exit status.
int Report(const CommandLine& c, const Run& run, const std::optional<Run>& other, long differs,
           const std::optional<host::TraceComparer>& comparer, const std::string& label, const std::string& other_label) {
  // The summary lines: on standard output, or standard error where the trace
  // goes to standard output.
  std::FILE* out = c.trace && *c.trace == "-" ? stderr : stdout;
  // What could not be written, so that nothing is lost unannounced.
  std::optional<std::string> lost;
  const auto put = [&](std::FILE* to, const std::string& text, const char* what) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), to) == text.size() && std::fflush(to) == 0;
    if (!written && !lost) lost = std::string("cannot write ") + what + Reason(errno);
  };
  for (const Run* r : {&run, other ? &*other : nullptr}) {
    if (r == nullptr) continue;
    if (!c.quiet || r->status != host::kExitEnded) {
      put(out, r->line + "\n", "the summary line");
      for (const std::string& f : r->more) put(stderr, "  " + f + "\n", "the failures");
    }
    if (r->missing_world) put(stderr, "fxplay: " + *r->missing_world + "\n", "the line on the world file");
  }
  if (differs >= 0) put(stderr, comparer->Report(label, other_label), "where the traces part");
  if (lost) return Refuse(*lost);
  if (run.status != host::kExitEnded) return run.status;
  if (other && other->status != host::kExitEnded) return other->status;
  return differs >= 0 ? host::kExitTracesDiffer : host::kExitEnded;
}

// Where a file refused at load is of the other kind than it was played as
// (for --dll, `dll_given`, or for its name): the hint to drop --dll, or to
// add it.
std::string KindHint(const PluginArg& p, bool dll_given) {
  const FileKind kind = KindOfFile(p.path);
  if (p.dll && kind == FileKind::kSharedObject && !EndsWithDll(p.path))
    return " (the file is a shared object: play it without --dll)";
  if (p.dll && kind == FileKind::kSharedObject)
    return std::string(" (the file is a shared object, named as a DLL: name it .so") +
           (dll_given ? " and play it without --dll)" : ")");
  if (!p.dll && kind == FileKind::kDll) return " (the file is a DLL: play it with --dll)";
  return "";
}

// For --same-trace: the line that says where the two files are builds of
// different plug-ins, as their bytes show (each a copy of a different built
// plug-in's file), or where OTHER is PLUGIN itself.
std::optional<std::string> SidesLine(const PluginArg& p, const PluginArg& other, const std::string& label,
                                     const std::string& other_label) {
  struct stat st{};
  if (::stat(p.path.c_str(), &st) == 0 && SameFile(st, other.path))
    return "--same-trace names the plug-in file itself (" + other.shown + "): it is compared with a second play of it";
  const std::optional<std::string> twin = BuiltTwin(p.path), other_twin = BuiltTwin(other.path);
  if (!twin || !other_twin) return std::nullopt;
  const std::string name = host::PluginName(*twin), other_name = host::PluginName(*other_twin);
  if (name == other_name) return std::nullopt;
  return label + " and " + other_label + " are builds of different plug-ins (their files are the built " + name +
         "'s and the built " + other_name + "'s); their traces are compared all the same";
}

// Plays the plug-in `p` in `world`, writing its trace where asked, and with
// --same-trace the other build after it, compared call by call.
int PlayAndReport(const CommandLine& c, const PluginArg& p, const host::World& world) {
  std::optional<PluginArg> other;
  std::string label = p.shown, other_label, error;
  if (c.same_trace) {
    other = FindOther(*c.same_trace, p, &error);
    if (!other) return Refuse(error);
    label = Label(p, false);
    other_label = Label(*other, false);
    if (label == other_label) {
      label = Label(p, true);
      other_label = Label(*other, true);
    }
    if (const std::optional<std::string> line = SidesLine(p, *other, label, other_label))
      std::fprintf(stderr, "fxplay: %s\n", line->c_str());
  } else {
    label = Echo(host::PluginName(p.path));
  }
  if (const std::optional<std::string> why = TraceOverwrites(c, p.path)) return Refuse(*why);
  // The trace file is opened before the play, so that a trace that cannot
  // be written costs no play; its lines are written out as the plug-in
  // plays, the first emptying it.
  std::optional<TraceFile> trace_file;
  if (c.trace && !(trace_file = OpenTrace(*c.trace, &error))) return Refuse(error);
  std::optional<host::TraceWriter> writer;
  if (trace_file) writer.emplace(trace_file->file, true);

  // No play keeps its calls: the trace is written, and the first run's tape
  // taken, as the play goes.
  host::PlayOptions options = c.options;
  options.calls = host::CallRecord::kSummary;
  TapeSink first;
  std::optional<host::TraceComparer> comparer;
  Run run = PlayOne(p, label, world, options, [&](host::HostCore& h) {
    if (writer) h.SetTraceWriter(&*writer);
    if (c.same_trace) h.SetTraceSink(&first);
  });
  if (writer) {
    // A play refused before it wrote a line leaves the file as it was, or
    // makes none.
    if (run.status == host::kExitRefused && !writer->wrote()) {
      writer->Text().Clear();
      if (trace_file->file != stdout) std::fclose(trace_file->file);
      if (trace_file->made) ::unlink(c.trace->c_str());
      return Refuse(run.line + KindHint(p, c.dll));
    }
    errno = 0;
    const bool written = writer->Flush() && (trace_file->file == stdout || std::fclose(trace_file->file) == 0);
    if (!written) {
      const std::string where = *c.trace == "-" ? "the trace to standard output" : "trace file " + Echo(*c.trace);
      return Refuse("cannot write " + where + Reason(writer->error() != 0 ? writer->error() : errno));
    }
  }
  if (run.status == host::kExitRefused) return Refuse(run.line + KindHint(p, c.dll));

  std::optional<Run> other_run;
  long differs = -1;
  if (other) {
    comparer.emplace(first.tape);
    other_run = PlayOne(*other, other_label, world, options, [&](host::HostCore& h) { h.SetTraceSink(&*comparer); });
    if (other_run->status == host::kExitRefused) return Refuse(other_run->line);
    differs = comparer->FirstDifference();
  }
  return Report(c, run, other_run, differs, comparer, label, other_label);
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of the trace or the summary that goes away ends fxplay as it
  // ends other tools, whatever its caller left SIGPIPE to.
  std::signal(SIGPIPE, SIG_DFL);
  CommandLine c;
  if (const std::optional<int> stop = ParseCommandLine(argc, argv, &c)) return *stop;

  if (c.list) {
    std::string text, error;
    const auto built = BuiltPlugins(c.dll, &error);
    if (!built) return Refuse(error);
    for (const auto& [name, family] : *built) text += name + "\t" + family + "\n";
    return PrintOut(text, "the list");
  }

  std::string error;
  std::optional<PluginArg> p;
  if (!c.plugin_arg.empty() && !(p = FindPlugin(c.plugin_arg, c.dll, &error))) return Refuse(error);
  if (p) p->dll = c.dll || EndsWithDll(p->path);
  host::World world;
  if (!MakeWorld(p ? p->path : std::string(), c.given, &world, &error)) return Refuse(error);
  if (c.print_world) return PrintOut(host::WorldFileText(world), "the world");
  if (!p) return RefuseNoPlugin(c.dll);
  return PlayAndReport(c, *p, world);
}
