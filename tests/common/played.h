// One plug-in played to its end in a fresh test host (its shared object or
// its DLL), with the readers the playthrough tests share: the calls to a
// routine and their frames, and the particle-program instances by program.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/driver.h"
#include "host/models_ppp.h"
#include "host/plugin.h"
#include "host/test_host.h"

namespace fxtest {

// A world whose targets are characters 1 to n (at their standard places).
inline host::World WorldWithTargets(int n) {
  host::World w;
  w.targets.clear();
  for (int i = 1; i <= n; ++i) w.targets.push_back(i);
  return w;
}

struct Played {
  std::unique_ptr<host::Plugin> plugin;
  std::unique_ptr<host::TestHost> host;
  host::PlayResult result;

  // Plays `name` from the plug-in folders the test program was built with;
  // max_frames 0 keeps the driver's cap.
  Played(const std::string& name, host::World w, bool dll = false, int max_frames = 0) {
    std::string error;
    plugin = host::Plugin::Open(dll ? std::string(FX_DLL_DIR) + "/" + name + ".dll"
                                    : std::string(FX_PLUGIN_DIR) + "/" + name + ".so",
                                &error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin == nullptr) return;
    host = std::make_unique<host::TestHost>(std::move(w));
    host::PlayOptions options;
    options.extra_frames = 2;
    if (max_frames > 0) options.max_frames = max_frames;
    result = host::Play(*plugin, *host, options);
  }
  std::vector<const host::Event*> Calls(const char* routine) const { return host->CallsTo(routine); }
  std::vector<int> Frames(const char* routine) const {
    std::vector<int> f;
    for (const host::Event* e : Calls(routine)) f.push_back(e->frame);
    return f;
  }
  int First(const char* routine) const {
    const auto f = Frames(routine);
    return f.empty() ? -1 : f.front();
  }
  // Start and release frames of every instance of a program, in order.
  std::vector<int> Starts(int program) const { return Of(program, &host::PppInstanceInfo::start_frame); }
  std::vector<int> Releases(int program) const { return Of(program, &host::PppInstanceInfo::release_frame); }
  int LastRelease() const {
    int last = -1;
    for (const host::PppInstanceInfo& i : host::PppInstances(*host)) last = std::max(last, i.release_frame);
    return last;
  }

 private:
  std::vector<int> Of(int program, int host::PppInstanceInfo::*field) const {
    std::vector<int> out;
    for (const host::PppInstanceInfo& i : host::PppInstances(*host))
      if (i.program_index == program) out.push_back(i.*field);
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace fxtest
