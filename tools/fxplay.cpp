// fxplay: plays one plug-in in the test host and prints a summary.
//
// PLUGIN is spell_NNNN (the built shared object, or with --dll the DLL in
// out/dll) or a path. Exit status: 0 the effect ended and every end check
// passed; 1 it did not end within the frame cap; 2 an end check failed,
// or the play stopped on damaged data; 3 the plug-in cannot be loaded or
// the command line, world file or trace file is refused; 4 (--same-trace)
// the two builds' traces differ; 5 plug-in code faulted, did not return
// within the call bound, or returned with the stack pointer, a
// callee-saved register or the floating-point control state changed.
#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/driver/driver.h"
#include "host/world_file.h"

namespace {

constexpr const char* kUsage =
    "usage: fxplay [options] PLUGIN\n"
    "  PLUGIN            spell_NNNN (a built plug-in) or a path to a .so or .dll\n"
    "  --targets N       number of targets, 0 to 32 (default 3)\n"
    "  --seed S          seed of the random sequences, 0 to 4294967295 (default 1)\n"
    "  --frames MAX      frame cap, 1 to 1000000 (default 6000)\n"
    "  --frame-step K    the host's frame step, 1 to 100 (default 1)\n"
    "  --extra N         frames played after the end report, 0 to 1000 (default 0)\n"
    "  --call-bound S    processor seconds each call into plug-in code may take\n"
    "                    before the play is stopped, 1 to 3600 (default 10, or\n"
    "                    120 where 32-bit code runs through an emulator)\n"
    "  --trace FILE|-    write every host call and overlay call as JSON Lines\n"
    "  --same-trace OTHER  play OTHER (the same plug-in's other build) after PLUGIN\n"
    "                    in the same world and compare the two runs call by call\n"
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
    "  --help            print this and exit\n"
    "exit status: 0 ended with every end check passed, 1 not ended within the cap,\n"
    "  2 an end check failed or the play stopped on damaged data,\n"
    "  3 cannot be loaded or a refused option, world or trace,\n"
    "  4 (--same-trace) both ended but their traces differ,\n"
    "  5 plug-in code faulted, ran past the call bound, or returned with the\n"
    "    stack pointer, a callee-saved register or the floating-point control\n"
    "    state changed\n";

int Refuse(const std::string& why) {
  std::fprintf(stderr, "fxplay: %s\n", why.c_str());
  return 3;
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

std::string PluginPath(const std::string& arg, bool dll) {
  if (arg.find('/') != std::string::npos || arg.find('.') != std::string::npos) return arg;
  return dll ? std::string(FX_DLL_DIR) + "/" + arg + ".dll" : std::string(FX_SO_DIR) + "/" + arg + ".so";
}

// Tapes a run as it plays.
struct TapeSink final : host::TraceSink {
  host::TraceTape tape;
  void Put(std::span<const uint32_t> event) override { tape.Add(event); }
};

struct Run {
  int status = 0;                 // a play's status
  std::string line;               // its summary line, or why it could not be loaded
  std::vector<std::string> more;  // the failures its line does not show
};

Run PlayOne(const std::string& path, bool dll, const host::World& world, const host::PlayOptions& options,
            const std::function<void(host::HostCore&)>& made, const std::function<void(host::HostCore&)>& played) {
  const host::PlayResult r = host::PlayFile(path, dll, world, options, made, [&](host::HostCore& h) {
    h.SetTraceSink(nullptr);
    h.SetTraceWriter(nullptr);
    if (played) played(h);
  });
  if (r.status == host::kCannotLoad) return {3, r.message, {}};
  return {host::ExitStatus(r.status), host::SummaryLine(host::PluginName(path), r), host::FailuresNotInLine(r)};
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

// Reads the command line into *c, option by option. Returns the exit
// status when fxplay stops here: 0 after --help, 3 after a refusal.
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine* c) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A numeric option's value, or a refusal naming the option and its range.
    auto number = [&](int64_t lo, int64_t hi, std::optional<int64_t>* out) {
      if (i + 1 < argc) *out = ParseNumber(argv[++i], lo, hi);
      if (!*out) {
        std::fprintf(stderr, "fxplay: %s takes a decimal number from %lld to %lld\n", a.c_str(),
                     static_cast<long long>(lo), static_cast<long long>(hi));
        return false;
      }
      return true;
    };
    std::optional<int64_t> v;
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--targets") {
      if (!number(0, 32, &c->given.targets)) return 3;
    } else if (a == "--seed") {
      if (!number(0, UINT32_MAX, &c->given.seed)) return 3;
    } else if (a == "--frames") {
      if (!number(1, 1000000, &v)) return 3;
      c->options.max_frames = static_cast<int>(*v);
    } else if (a == "--frame-step") {
      if (!number(1, 100, &c->given.frame_step)) return 3;
    } else if (a == "--extra") {
      if (!number(0, 1000, &v)) return 3;
      c->options.extra_frames = static_cast<int>(*v);
    } else if (a == "--call-bound") {
      if (!number(1, 3600, &v)) return 3;
      c->options.call_bound_seconds = static_cast<double>(*v);
    } else if (a == "--trace") {
      if (i + 1 >= argc || argv[i + 1][0] == 0) return Refuse("--trace takes a file name or -");
      c->trace = argv[++i];
    } else if (a == "--same-trace") {
      if (i + 1 >= argc || argv[i + 1][0] == 0) return Refuse("--same-trace takes the other build's file");
      c->same_trace = argv[++i];
    } else if (a == "--world") {
      if (i + 1 >= argc || argv[i + 1][0] == 0) return Refuse("--world takes a file name");
      c->given.file = argv[++i];
    } else if (a == "--print-world") {
      c->print_world = true;
    } else if (a == "--dll") {
      c->dll = true;
    } else if (a == "--quiet") {
      c->quiet = true;
    } else if (a == "--list") {
      c->list = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Refuse("unknown option " + a + " (fxplay --help lists them)");
    } else if (a.empty()) {
      return Refuse("no plug-in named (an empty name was given)");
    } else if (c->plugin_arg.empty()) {
      c->plugin_arg = a;
    } else {
      return Refuse("one plug-in at a time");
    }
  }
  if (c->trace && c->same_trace) return Refuse("--trace and --same-trace are one play and two: give one of them");
  return std::nullopt;
}

// The usage and the built plug-ins, for a command line that names none.
int RefuseNoPlugin(bool dll) {
  std::fputs(kUsage, stderr);
  const auto built = BuiltPlugins(dll);
  std::fprintf(stderr, "built plug-ins (%zu):", built.size());
  for (const auto& entry : built) std::fprintf(stderr, " %s", entry.first.c_str());
  std::fputs("\n", stderr);
  return Refuse("no plug-in named");
}

// Prints the summary lines of the play and of the other build's (with
// --same-trace, `differs` the first call the two differ at, or -1), and
// returns fxplay's exit status.
int Report(const CommandLine& c, const std::string& path, const Run& run, const std::optional<Run>& other,
           long differs, const std::optional<host::TraceComparer>& comparer) {
  // The summary lines: on standard output, or standard error where the trace
  // goes to standard output.
  std::FILE* out = c.trace && *c.trace == "-" ? stderr : stdout;
  bool printed = true;
  for (const Run* r : {&run, other ? &*other : nullptr}) {
    if (r == nullptr) continue;
    if (!c.quiet || r->status != host::kEnded) printed = std::fprintf(out, "%s\n", r->line.c_str()) > 0 && printed;
    if (!c.quiet)
      for (const std::string& f : r->more) std::fprintf(stderr, "  %s\n", f.c_str());
  }
  if (differs >= 0)
    std::fprintf(stderr, "%s", comparer->Report(host::PluginName(path), host::PluginName(*c.same_trace)).c_str());
  if (std::fflush(out) != 0 || !printed) {
    std::fprintf(stderr, "fxplay: cannot write the summary line\n");
    return 3;
  }
  if (run.status != host::kEnded) return run.status;
  if (other && other->status != host::kEnded) return other->status;
  return differs >= 0 ? 4 : 0;
}

// The world file beside a plug-in file, as host::LoadPluginWorld finds it.
std::string PluginWorldPath(const std::string& plugin_path) {
  return std::filesystem::path(plugin_path).replace_extension(".world.json").string();
}

// A --trace file that is one of the files the play reads (the plug-in, its
// world file beside it, the --world file, the other build and its world
// file), under any name: opening it for the trace would empty it. Returns
// the refusal, or nothing.
std::optional<std::string> TraceOverwrites(const CommandLine& c, const std::string& path) {
  struct stat trace{};
  if (!c.trace || *c.trace == "-" || ::stat(c.trace->c_str(), &trace) != 0) return std::nullopt;
  std::vector<std::pair<const char*, std::string>> read = {{"the plug-in file", path},
                                                           {"the plug-in's world file", PluginWorldPath(path)}};
  if (c.given.file) read.emplace_back("the world file", *c.given.file);
  if (c.same_trace) {
    const std::string other = PluginPath(*c.same_trace, !c.dll);
    read.emplace_back("the other build's file", other);
    read.emplace_back("the other build's world file", PluginWorldPath(other));
  }
  for (const auto& [what, file] : read) {
    struct stat st{};
    if (::stat(file.c_str(), &st) == 0 && st.st_dev == trace.st_dev && st.st_ino == trace.st_ino)
      return "--trace " + *c.trace + " names " + what + " " + file + ": the trace would overwrite it";
  }
  return std::nullopt;
}

// Plays the plug-in at `path` in `world`, writing its trace where asked, and
// with --same-trace the other build after it, compared call by call.
int PlayAndReport(const CommandLine& c, const std::string& path, const host::World& world) {
  if (const std::optional<std::string> why = TraceOverwrites(c, path)) return Refuse(*why);
  // The trace file is opened before the play, so that a trace that cannot
  // be written costs no play; events are written as they are recorded.
  std::FILE* trace_file = nullptr;
  if (c.trace) {
    trace_file = *c.trace == "-" ? stdout : std::fopen(c.trace->c_str(), "wb");
    if (trace_file == nullptr) return Refuse("cannot open trace file " + *c.trace);
  }
  std::optional<host::TraceWriter> writer;
  if (trace_file != nullptr) writer.emplace(trace_file);

  // No play keeps its calls: the trace is written, and the first run's tape
  // taken, as the play goes.
  host::PlayOptions options = c.options;
  options.calls = host::CallRecord::kSummary;
  TapeSink first;
  std::optional<host::TraceComparer> comparer;
  auto start_tracing = [&](host::HostCore& h) {
    if (writer) h.SetTraceWriter(&*writer);
    if (c.same_trace) h.SetTraceSink(&first);
  };
  Run run = PlayOne(path, c.dll, world, options, start_tracing, nullptr);
  if (run.status == 3) return Refuse(run.line);
  if (writer) {
    const bool written = writer->Flush() && std::fflush(trace_file) == 0 &&
                         (trace_file == stdout || std::fclose(trace_file) == 0);
    if (!written) return Refuse("cannot write trace file " + *c.trace);
  }

  std::optional<Run> other;
  long differs = -1;
  if (c.same_trace) {
    comparer.emplace(first.tape);
    other = PlayOne(PluginPath(*c.same_trace, !c.dll), !c.dll, world, options,
                    [&](host::HostCore& h) { h.SetTraceSink(&*comparer); }, nullptr);
    if (other->status == 3) return Refuse(other->line);
    differs = comparer->FirstDifference();
  }
  return Report(c, path, run, other, differs, comparer);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine c;
  if (const std::optional<int> stop = ParseCommandLine(argc, argv, &c)) return *stop;

  if (c.list) {
    for (const auto& [name, family] : BuiltPlugins(c.dll)) std::printf("%s\t%s\n", name.c_str(), family.c_str());
    return 0;
  }

  const std::string path = c.plugin_arg.empty() ? std::string() : PluginPath(c.plugin_arg, c.dll);
  host::World world;
  std::string error;
  if (!MakeWorld(path, c.given, &world, &error)) return Refuse(error);
  if (c.print_world) {
    std::cout << host::WorldFileText(world);
    return 0;
  }
  if (c.plugin_arg.empty()) return RefuseNoPlugin(c.dll);
  return PlayAndReport(c, path, world);
}
