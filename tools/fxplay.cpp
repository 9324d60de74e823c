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

// The built plug-ins (shared objects, or DLLs with `dll`), by name, with
// their family folders as the build lists them (- for none).
std::map<std::string, std::string> BuiltPlugins(bool dll) {
  std::map<std::string, std::string> family;
  std::ifstream list(std::string(FX_SO_DIR) + "/families.tsv");
  for (std::string line; std::getline(list, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) family[line.substr(0, tab)] = line.substr(tab + 1);
  }
  std::map<std::string, std::string> built;
  std::error_code ec;
  const std::string dir = dll ? FX_DLL_DIR : FX_SO_DIR;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = host::PluginName(e.path().string());
    if (e.path().extension() == (dll ? ".dll" : ".so") && family.count(name)) built[name] = family[name];
  }
  return built;
}

std::string BuiltPath(const std::string& name, bool dll) {
  return dll ? std::string(FX_DLL_DIR) + "/" + name + ".dll" : std::string(FX_SO_DIR) + "/" + name + ".so";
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
// the letters to change, then by their numbers), and where to see them all.
std::string UnknownName(const std::string& name, bool dll) {
  const char* what = dll ? "DLL" : "plug-in";
  const auto built = BuiltPlugins(dll);
  if (built.empty()) return std::string("no ") + what + " is built yet (run ./build.sh): none is named " + name;
  std::vector<std::tuple<size_t, long, std::string>> near;
  const long number = TrailingNumber(name);
  for (const auto& entry : built) {
    const long other = TrailingNumber(entry.first);
    near.emplace_back(EditDistance(name, entry.first), number < 0 || other < 0 ? 0 : std::labs(number - other),
                      entry.first);
  }
  std::sort(near.begin(), near.end());
  std::string s = std::string("no built ") + what + " is named " + name + " (the nearest: ";
  for (size_t i = 0; i < std::min<size_t>(3, near.size()); ++i) s += (i == 0 ? "" : ", ") + std::get<2>(near[i]);
  return s + std::string("; fxplay ") + (dll ? "--dll " : "") + "--list lists them all)";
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
// command line gave it, and whether it plays as a DLL.
struct PluginArg {
  std::string path, shown;
  bool dll = false;
};

bool EndsWithDll(const std::string& s) {
  return s.size() >= 4 && (s.compare(s.size() - 4, 4, ".dll") == 0 || s.compare(s.size() - 4, 4, ".DLL") == 0);
}

// The file a PLUGIN (or --same-trace) argument names: a name with a folder
// or an extension is a file (in the current folder where it names none, not
// one the system's loader searches for); a plain name is the built plug-in's
// file, or, where none is built, a file of that name in the current folder.
// Refuses a name nothing answers and a file that is no regular file.
std::optional<PluginArg> FindPlugin(const std::string& arg, bool dll, std::string* error) {
  PluginArg p{arg, arg, dll};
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
    *error = arg + ": no such plug-in file" + Reason(why == ENOENT ? 0 : why);
    const std::string stem = host::PluginName(arg);
    if (why == ENOENT && arg.find('/') == std::string::npos && BuiltPlugins(false).count(stem))
      *error += " (a built plug-in is named without its extension: fxplay " + stem + ")";
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = arg + ": is " + KindOf(st.st_mode) + ", not a plug-in file";
    return std::nullopt;
  }
  return p;
}

// The file --same-trace names: a plain name is the built plug-in's other
// build; a file plays as what it holds, a shared object or a DLL.
std::optional<PluginArg> FindOther(const std::string& arg, const PluginArg& first, std::string* error) {
  std::optional<PluginArg> p = FindPlugin(arg, !first.dll, error);
  if (!p) return p;
  char magic[4] = {};
  std::ifstream file(p->path, std::ios::binary);
  file.read(magic, sizeof magic);
  if (std::memcmp(magic, "\x7f" "ELF", 4) == 0) {
    p->dll = false;
  } else if (magic[0] == 'M' && magic[1] == 'Z') {
    p->dll = true;
  } else {
    *error = "--same-trace " + arg + ": is neither a shared object nor a DLL (OTHER is either build of a plug-in)";
    return std::nullopt;
  }
  return p;
}

// A side of a comparison as its lines name it: its file's name (with the
// folder given, for `whole`) and its kind.
std::string Label(const PluginArg& p, bool whole) {
  const std::string file =
      whole && p.shown.find('/') != std::string::npos ? p.shown : p.path.substr(p.path.find_last_of('/') + 1);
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

// For a play that failed: the line that says so where the file played has
// no world file beside it while the build's plug-in of its name has one (a
// copy made without it plays in the plain defaults).
std::optional<std::string> MissingWorldFile(const PluginArg& p) {
  struct stat st{};
  if (::stat(PluginWorldPath(p.path).c_str(), &st) == 0) return std::nullopt;
  const std::string name = host::PluginName(p.path);
  for (const char* dir : {FX_SO_DIR, FX_DLL_DIR}) {
    const std::string built = std::string(dir) + "/" + name + ".world.json";
    if (::stat(built.c_str(), &st) == 0)
      return p.shown + " has no " + name + ".world.json beside it, and the built " + name + " plays with one: copy " +
             built + " beside it";
  }
  return std::nullopt;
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
  if (!long_option) return "unknown option -" + std::string(1, static_cast<char>(id)) + " (fxplay --help lists them)";
  if (id != 0) return OptionName(id) + " takes no value, not " + arg;
  // An unknown long option, or the beginning of more than one.
  const std::string name = arg.substr(2, arg.find('=') - 2);
  std::vector<std::string> could;
  for (const option& o : kOptions)
    if (o.name != nullptr && std::string_view(o.name).starts_with(name)) could.push_back(std::string("--") + o.name);
  if (could.size() > 1) {
    std::string s = "ambiguous option " + arg + " (it could be ";
    for (size_t i = 0; i < could.size(); ++i) s += (i == 0 ? "" : i + 1 == could.size() ? " or " : ", ") + could[i];
    return s + ")";
  }
  return "unknown option " + arg + " (fxplay --help lists them)";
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
  const auto refuse = [&](const std::string& why) {
    if (!refusal) refusal = why;
  };
  // A numeric option's value, or a refusal naming the option, its range and
  // the value given.
  const auto number = [&](int id, std::optional<int64_t>* out) {
    const NumberRange& n = *std::find_if(std::begin(kNumberRanges), std::end(kNumberRanges),
                                         [&](const NumberRange& r) { return r.id == id; });
    *out = ParseNumber(optarg, n.lo, n.hi);
    if (!*out) refuse(OptionName(id) + " takes " + Takes(id) + ", not '" + optarg + "'");
    return out->has_value();
  };
  // A file option's value: a name, not an empty text.
  const auto file = [&](int id, std::optional<std::string>* out) {
    if (*optarg == 0) refuse(OptionName(id) + " takes " + Takes(id) + ", not an empty name");
    *out = optarg;
  };
  opterr = 0;
  optind = 0;  // a fresh scan (glibc's reset)
  for (int got; (got = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
    std::optional<int64_t> v;
    switch (got) {
      case kHelp: help = true; break;
      case kVersion: version = true; break;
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
      case kPrintWorld: c->print_world = true; break;
      case kDll: c->dll = true; break;
      case kQuiet: c->quiet = true; break;
      case kList: c->list = true; break;
      default: refuse(OptionRefusal(got, optopt, argv[optind - 1])); break;
    }
  }
  if (help) return PrintOut(Usage(), "the help");
  if (refusal) return Refuse(*refusal);
  if (version) return PrintOut(std::string("fxplay built from ") + FX_BUILT_FROM + "\n", "the version");
  for (int i = optind; i < argc; ++i) {
    if (argv[i][0] == 0) return Refuse("no plug-in named (an empty name was given)");
    if (!c->plugin_arg.empty()) return Refuse("one plug-in at a time (" + c->plugin_arg + " and " + argv[i] + " were given)");
    c->plugin_arg = argv[i];
  }
  if (c->trace && c->same_trace) return Refuse("--trace and --same-trace are one play and two: give one of them");
  return std::nullopt;
}

// The usage and the built plug-ins, for a command line that names none.
int RefuseNoPlugin(bool dll) {
  std::fputs(Usage().c_str(), stderr);
  const auto built = BuiltPlugins(dll);
  std::fprintf(stderr, "built plug-ins (%zu):", built.size());
  for (const auto& entry : built) std::fprintf(stderr, " %s", entry.first.c_str());
  std::fputs("\n", stderr);
  return Refuse("no plug-in named");
}

// A --trace file that is one of the files the play reads (the plug-in, its
// world file beside it, the --world file), under any name: opening it for
// the trace would empty it. Returns the refusal, or nothing.
std::optional<std::string> TraceOverwrites(const CommandLine& c, const std::string& path) {
  struct stat trace{};
  if (!c.trace || *c.trace == "-" || ::stat(c.trace->c_str(), &trace) != 0) return std::nullopt;
  std::vector<std::pair<const char*, std::string>> read = {{"the plug-in file", path},
                                                           {"the plug-in's world file", PluginWorldPath(path)}};
  if (c.given.file) read.emplace_back("the world file", *c.given.file);
  for (const auto& [what, file] : read) {
    struct stat st{};
    if (::stat(file.c_str(), &st) == 0 && st.st_dev == trace.st_dev && st.st_ino == trace.st_ino)
      return "--trace " + *c.trace + " names " + what + " " + file + ": the trace would overwrite it";
  }
  return std::nullopt;
}

// Opens the trace file, waiting on nothing longer than the world reader
// does: a named pipe opens for writing only once something reads it, and one
// that nothing opens within the world reader's wait for a writer is refused.
std::FILE* OpenTrace(const std::string& path, std::string* error) {
  if (path == "-") return stdout;
  const int wait_ms = host::PipeWaits{}.writer_ms;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  struct stat st{};
  const bool pipe = ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      std::FILE* f = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? ::fdopen(fd, "wb") : nullptr;
      if (f != nullptr) return f;
      *error = "cannot open trace file " + path + Reason(errno);
      ::close(fd);
      return nullptr;
    }
    if (errno == EINTR) continue;
    if (!pipe || errno != ENXIO) {
      *error = "cannot open trace file " + path + Reason(errno);
      return nullptr;
    }
    if (std::chrono::steady_clock::now() >= until) {
      *error = "trace file " + path + ": is a pipe that nothing reads (no reader within " +
               std::to_string(wait_ms / 1000) + " seconds)";
      return nullptr;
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
  bool printed = true;
  errno = 0;
  for (const Run* r : {&run, other ? &*other : nullptr}) {
    if (r == nullptr) continue;
    if (!c.quiet || r->status != host::kExitEnded) printed = std::fprintf(out, "%s\n", r->line.c_str()) > 0 && printed;
    if (!c.quiet || r->status != host::kExitEnded)
      for (const std::string& f : r->more) std::fprintf(stderr, "  %s\n", f.c_str());
    if (r->missing_world) std::fprintf(stderr, "fxplay: %s\n", r->missing_world->c_str());
  }
  if (differs >= 0) std::fprintf(stderr, "%s", comparer->Report(label, other_label).c_str());
  if (std::fflush(out) != 0 || !printed) return Refuse("cannot write the summary line" + Reason(errno));
  if (run.status != host::kExitEnded) return run.status;
  if (other && other->status != host::kExitEnded) return other->status;
  return differs >= 0 ? host::kExitTracesDiffer : host::kExitEnded;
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
    if (host::PluginName(p.path) != host::PluginName(other->path))
      std::fprintf(stderr, "fxplay: %s and %s are builds of different plug-ins; their traces are compared all the same\n",
                   label.c_str(), other_label.c_str());
  } else {
    label = host::PluginName(p.path);
  }
  if (const std::optional<std::string> why = TraceOverwrites(c, p.path)) return Refuse(*why);
  // The trace file is opened before the play, so that a trace that cannot
  // be written costs no play; its lines are written out as the plug-in plays.
  std::FILE* trace_file = nullptr;
  if (c.trace && (trace_file = OpenTrace(*c.trace, &error)) == nullptr) return Refuse(error);
  std::optional<host::TraceWriter> writer;
  if (trace_file != nullptr) writer.emplace(trace_file);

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
  if (run.status == host::kExitRefused) return Refuse(run.line);
  if (writer) {
    errno = 0;
    const bool written = writer->Flush() && (trace_file == stdout || std::fclose(trace_file) == 0);
    if (!written) {
      const std::string where = *c.trace == "-" ? "the trace to standard output" : "trace file " + *c.trace;
      return Refuse("cannot write " + where + Reason(writer->error() != 0 ? writer->error() : errno));
    }
  }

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
    std::string text;
    for (const auto& [name, family] : BuiltPlugins(c.dll)) text += name + "\t" + family + "\n";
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
