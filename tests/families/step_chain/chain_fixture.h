// Playing one step-chain plug-in in the test host and reading what it did:
// the turns of its tasks, the calls it made and their frames, its hits per
// target, its sounds and the objects its tasks showed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/common/play.h"

namespace chain_test {

// The host's default timings the expected frames are built from.
inline constexpr int kChainStart = 1, kOpening = 20, kAction = 30, kShow = 30, kShow2 = 20, kFade = 16;
// Every chain: the first step in frame 1, the opening once the chain-start
// wait is over, the effect's third step once the opening is.
inline constexpr int kS1 = 1, kS2 = kS1 + kChainStart, kS3 = kS2 + kOpening;

// A world whose targets are characters 1 to n.
inline host::World Targets(int n) { return fxtest::WorldWithTargets(n); }

class ChainRun {
 public:
  // Plays spell_NNNN (the shared object) to its end; `setup` may script the
  // host before the start, `before_frame` the world per frame.
  ChainRun(const std::string& name, host::World world, std::function<void(host::HostCore&)> setup = {},
           std::function<void(host::HostCore&, int)> before_frame = {});
  ChainRun(const ChainRun&) = delete;

  host::HostCore& h() { return played_.H(); }
  const host::PlayResult& result() const { return played_.result; }
  const host::Tasks& st() const { return played_.H().Get<host::Tasks>(); }

  // Frames of the turns of task n.
  std::vector<int> Turns(int task) const;
  // Calls of a routine, optionally only those whose argument list starts
  // with `args` (the JSON text without the closing bracket).
  std::vector<const host::Event*> Calls(const char* routine, const std::string& args = "") const;
  std::vector<int> Frames(const char* routine, const std::string& args = "") const;
  // Hits per target character, a hit on every target (-5) counted for each.
  std::map<int, int> Hits() const;
  // (frame, index) of every sound of the task service, and the form.
  std::vector<std::pair<int, int>> Sounds(int form = 1) const;
  // The tasks spawned by task n, in spawn order.
  std::vector<const host::HostTaskInfo*> Children(int task) const;
  // Tasks whose visual went through HostTaskShow with display d.
  std::vector<const host::HostTaskInfo*> Shown(int kind, int arg) const;
  // Index of an event in the recording.
  size_t IndexOf(const host::Event* e) const;

  // Every playthrough: ended as the host's task service decided, every end
  // check passed, the context handed back, no task alive.
  void ExpectCleanEnd() const;

 private:
  fxtest::Played played_;
};

std::vector<int> Range(int from, int to);  // from .. to inclusive

}  // namespace chain_test
