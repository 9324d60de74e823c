// The sweep of one deliverable: its shared object and its DLL, each played
// at 0, 1, 8 and 32 targets with frame steps 1 and 3, at one target with
// frame step 100 (a host that runs slowly publishes large steps), and in
// each world file given; every play loads the file afresh into a fresh host,
// in the plug-in's own world with the play's own on top.
// Passes when every play ends with every end check passed.
//
// Usage: fx_sweep SO DLL [WORLD.json...]
#include <cstdio>
#include <string>
#include <vector>

#include "host/driver/driver.h"
#include "host/loader/plugin.h"
#include "host/world_file.h"

namespace {

struct Sweep {
  int plays = 0, failed = 0;

  void Play(const std::string& file, const host::World& world, const std::string& how) {
    ++plays;
    host::PlayOptions options;
    options.calls = host::CallRecord::kSummary;
    const host::PlayResult r = host::PlayFile(file, false, world, options);
    if (r.status == host::kEnded) return;
    ++failed;
    std::printf("FAIL: %s %s: %s\n", file.c_str(), how.c_str(),
                host::SummaryLine(host::PluginName(file), r).substr(0, 300).c_str());
  }
};

host::World Targets(host::World w, int n, int step) {
  w.battle.targets.clear();
  for (int t = 1; t <= n; ++t) w.battle.targets.push_back(t);
  w.effect.frame_step = step;
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fx_sweep SO DLL [WORLD.json...]\n");
    return 2;
  }
  Sweep sweep;
  for (const std::string file : {argv[1], argv[2]}) {
    host::World own;
    std::string error;
    if (!host::LoadPluginWorld(file, &own, &error)) {
      std::fprintf(stderr, "fx_sweep: %s\n", error.c_str());
      return 2;
    }
    std::vector<std::pair<std::string, host::World>> worlds;
    for (int i = 3; i < argc; ++i) {
      host::World w = own;
      if (!host::LoadWorldFile(argv[i], &w, &error)) {
        std::fprintf(stderr, "fx_sweep: %s\n", error.c_str());
        return 2;
      }
      worlds.emplace_back(argv[i], w);
    }
    for (int targets : {0, 1, 8, 32})
      for (int step : {1, 3})
        sweep.Play(file, Targets(own, targets, step),
                   "--targets " + std::to_string(targets) + " --frame-step " + std::to_string(step));
    sweep.Play(file, Targets(own, 1, 100), "--targets 1 --frame-step 100");
    for (const auto& [name, world] : worlds) sweep.Play(file, world, "--world " + name);
  }
  std::printf("%d plays, %d failed\n", sweep.plays, sweep.failed);
  return sweep.failed == 0 ? 0 : 1;
}
