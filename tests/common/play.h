// Playing a plug-in in the test host, as every playthrough test does: where
// the build puts it, a play in a fresh host with the test's world, its
// overrides and its per-frame script, and the comparison of the traces of
// the shared object and the DLL (call by call in the trace's binary form;
// text only for where they part).
//
// A playthrough as the README shows it, compiled and run:
// tests/families/multi_hit/readme_example_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace fxtest {

// What a plug-in address holds, for a test that looks through one: the
// plug-ins' code runs in the test program itself (the host's models reach
// the same memory only through the checked views of host/core/guest_memory.h).
template <class T = uint8_t>
T* Ptr(uint32_t address) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

// A deliverable (spell_NNNN) or test plug-in, as the build writes it.
std::string PluginPath(const std::string& name, bool dll);
// Opens one (a test failure when it cannot be loaded).
std::unique_ptr<host::Plugin> OpenPlugin(const std::string& name, bool dll);

struct PlayRequest {
  std::string plugin;  // spell_NNNN or a test plug-in's name
  bool dll = false;
  host::World world;
  // Overrides and observers of the test, once the host is made.
  std::function<void(host::HostCore&)> setup;
  // The test's script of the world per frame, before the frame's calls.
  std::function<void(host::HostCore&, int frame)> before_frame;
  int max_frames = 6000;  // as the driver's cap: the longest effect plays about 4000
  int extra_frames = 0;
  // >= 0: the host ends the effect itself in this frame (the end routine follows).
  int host_ends_at = -1;
  // The calls the host keeps: every call for a test that reads them back
  // (its calls, its events, its trace or tape); the summary for one that
  // reads only the result and the domains' state.
  host::CallRecord calls = host::CallRecord::kEvery;
  // The processor seconds a call into plug-in code may take (0: the
  // driver's default).
  double call_bound_seconds = 0;
};

struct Played {
  std::unique_ptr<host::Plugin> plugin;  // still loaded, so that its data can be read
  std::unique_ptr<host::HostCore> host;
  host::PlayResult result;
  host::HostCore& H() const { return *host; }
  // The run as fxplay --trace writes it, as text.
  std::string Trace() const;
  // The run's trace in its binary form, to compare with another run's.
  host::TraceTape Tape() const;
  // The tape, and the host let go: one test host may be live at a time.
  host::TraceTape CloseWithTape();
};

// The default world with characters 1 to n as the targets.
host::World WorldWithTargets(int n);

// The start and release frames of every instance of a particle program, in
// order (-1 for one never released), and the last release of any.
std::vector<int> ProgramStarts(const host::HostCore& h, int program);
std::vector<int> ProgramReleases(const host::HostCore& h, int program);
int LastRelease(const host::HostCore& h);

// The world a test plays the plug-in in: the test's world, written as
// changes to the host's plain defaults, on top of the plug-in's own world
// (host::LoadPluginWorld, host::WorldOver).
host::World WorldFor(const host::Plugin& plugin, const host::World& world);

// Opens the plug-in and plays it in a fresh host, in WorldFor(plugin,
// request.world).
Played PlayPlugin(const PlayRequest& request);
// Plays an opened plug-in in a fresh host (its statics carry over from
// earlier plays), in WorldFor(plugin, request.world); the result holds no
// plug-in.
Played PlayLoaded(host::Plugin& plugin, const PlayRequest& request);

// Compares the traces of a plug-in's two builds: equal and not empty, or the
// lines around the first call where they part.
::testing::AssertionResult SameTrace(const host::TraceTape& so, const host::TraceTape& dll);

inline const char* BuildName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "dll" : "so"; }

}  // namespace fxtest
