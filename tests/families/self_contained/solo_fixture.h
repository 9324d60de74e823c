// Plays the self-contained effects in the test host and reads back what
// they did, counting frames from the first loaded frame.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/common/play.h"

namespace solo {

struct Run {
  fxtest::Played p;
  int loaded = -1;  // the host frame in which EffectLoadState first reported 1 or more
  const host::HostCore& H() const { return p.H(); }
  const host::PlayResult& result() const { return p.result; }
  // Frames of a routine's calls, relative to the first loaded frame.
  std::vector<int> Frames(const char* routine) const;
  std::vector<const host::Event*> Calls(const char* routine) const { return H().CallsTo(routine); }
};

struct Request {
  std::string plugin;
  int targets = 3;
  host::World world;
  bool dll = false;
  int extra = 0;
  int max_frames = 2000;
  int host_ends_at = -1;  // >= 0: the host ends the effect itself in this frame
  std::function<void(host::HostCore&, int)> before_frame;
};

Run Play(Request rq);
// Every finding and failed end check as a test failure, and the end reached.
void ExpectClean(const Run& r, const std::string& what);
// The .so and DLL traces of a request agree.
void ExpectSameTrace(Request rq);

}  // namespace solo
