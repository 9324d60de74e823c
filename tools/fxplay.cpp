// fxplay: plays one plug-in in the test host and prints a summary.
//
//   fxplay [--targets N] [--seed S] [--frames MAX] [--frame-step K] [--extra N]
//          [--trace FILE|-] [--dll] [--quiet] PLUGIN
//
// PLUGIN is spell_NNNN (the built shared object, or with --dll the DLL in
// out/dll) or a path. Exit status: 0 the effect ended and every end check
// passed; 1 it did not end within the frame cap; 2 an end check failed;
// 3 the plug-in cannot be loaded.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "host/driver/driver.h"

namespace {

int Usage(const char* why) {
  std::fprintf(stderr,
               "fxplay: %s\nusage: fxplay [--targets N] [--seed S] [--frames MAX] [--frame-step K] [--extra N] "
               "[--trace FILE|-] [--dll] [--quiet] PLUGIN\n",
               why);
  return 3;
}

bool ParseInt(const char* s, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 0);
  if (end == s || *end != 0 || v < lo || v > hi) return false;
  *out = v;
  return true;
}

std::string BaseName(const std::string& path) {
  std::string b = path.substr(path.find_last_of('/') + 1);
  size_t dot = b.find_last_of('.');
  return dot == std::string::npos ? b : b.substr(0, dot);
}

}  // namespace

int main(int argc, char** argv) {
  host::World world;
  host::PlayOptions options;
  std::string trace, plugin_arg;
  bool dll = false, quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](long lo, long hi, long* out) {
      return i + 1 < argc && ParseInt(argv[++i], lo, hi, out);
    };
    long v = 0;
    if (a == "--targets") {
      if (!value(0, 32, &v)) return Usage("--targets takes 0 to 32");
      world.battle.targets.clear();
      for (long t = 1; t <= v; ++t) world.battle.targets.push_back(static_cast<int>(t));
    } else if (a == "--seed") {
      if (!value(0, 0xffffffffL, &v)) return Usage("--seed takes a number");
      world.effect.seed = static_cast<uint32_t>(v);
    } else if (a == "--frames") {
      if (!value(1, 1000000, &v)) return Usage("--frames takes 1 to 1000000");
      options.max_frames = static_cast<int>(v);
    } else if (a == "--frame-step") {
      if (!value(1, 100, &v)) return Usage("--frame-step takes 1 to 100");
      world.effect.frame_step = static_cast<int32_t>(v);
    } else if (a == "--extra") {
      if (!value(0, 1000, &v)) return Usage("--extra takes 0 to 1000");
      options.extra_frames = static_cast<int>(v);
    } else if (a == "--trace") {
      if (i + 1 >= argc) return Usage("--trace takes a file or -");
      trace = argv[++i];
    } else if (a == "--dll") {
      dll = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else if (plugin_arg.empty()) {
      plugin_arg = a;
    } else {
      return Usage("one plug-in at a time");
    }
  }
  if (plugin_arg.empty()) return Usage("no plug-in named");

  std::string path = plugin_arg;
  if (path.find('/') == std::string::npos && path.find('.') == std::string::npos)
    path = dll ? std::string(FX_DLL_DIR) + "/" + path + ".dll" : std::string(FX_SO_DIR) + "/" + path + ".so";

  std::string error;
  auto plugin = host::Plugin::Open(path, &error);
  if (!plugin) {
    std::fprintf(stderr, "fxplay: %s\n", error.c_str());
    return 3;
  }
  // The host knows which effect it plays: spell_NNNN is effect NNNN.
  const std::string base = BaseName(path);
  if (base.rfind("spell_", 0) == 0) world.effect.id = std::atoi(base.c_str() + 6);
  host::HostCore h(world);
  host::PlayResult r = host::Play(*plugin, h, options);
  if (r.status == host::kCannotLoad) {
    std::fprintf(stderr, "fxplay: %s: %s\n", path.c_str(), r.message.c_str());
    return 3;
  }
  if (!trace.empty()) {
    if (trace == "-") {
      h.WriteTrace(std::cout);
    } else {
      std::ofstream out(trace);
      h.WriteTrace(out);
      if (!out) std::fprintf(stderr, "fxplay: cannot write %s\n", trace.c_str());
    }
  }
  const std::string line = host::SummaryLine(BaseName(path), r);
  if (!quiet || r.status != host::kEnded) std::fprintf(trace == "-" ? stderr : stdout, "%s\n", line.c_str());
  if (!quiet)
    for (size_t i = 1; i < r.failures.size(); ++i) std::fprintf(stderr, "  %s\n", r.failures[i].c_str());
  return r.status;
}
