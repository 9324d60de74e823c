/*
 * Opens a test plug-in as shared object or DLL, plays it against a fresh host and hands back the
 * host with its recordings. PlayPlugin opens the plug-in and passes it to PlayLoaded, which merges
 * the worlds, applies the set-up and runs the play. The other functions build worlds, pick
 * instance frames out of a finished host and compare two traces.
 */
#include "tests/common/play.h"

#include <algorithm>

namespace fxtest {

std::string PluginPath(const std::string& name, bool dll) {
  if (!dll) return std::string(FX_SO_DIR) + "/" + name + ".so";
  // Only DLLs are split over two directories: names that begin with "spell_" come from FX_DLL_DIR,
  // all others from FX_TEST_DLL_DIR.
  const bool deliverable = name.rfind("spell_", 0) == 0;
  return std::string(deliverable ? FX_DLL_DIR : FX_TEST_DLL_DIR) + "/" + name + ".dll";
}

std::unique_ptr<host::Plugin> OpenPlugin(const std::string& name, bool dll) {
  std::string error;
  auto plugin = host::Plugin::Open(PluginPath(name, dll), &error);
  // Records the failure but still returns, so callers must check for null.
  EXPECT_NE(plugin, nullptr) << error;
  return plugin;
}

host::World WorldWithTargets(int n) {
  host::World w;
  w.battle.targets.clear();
  for (int t = 1; t <= n; ++t) w.battle.targets.push_back(t);
  return w;
}

namespace {
// The member pointer lets one loop serve both start and release frames. Sorting makes the result
// independent of the order in which the host lists its instances.
std::vector<int> InstanceFrames(const host::HostCore& h, int program, int host::PppInstanceInfo::*field) {
  std::vector<int> out;
  for (const host::PppInstanceInfo& i : h.Get<host::Particles>().Instances())
    if (i.program_index == program) out.push_back(i.*field);
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

std::vector<int> ProgramStarts(const host::HostCore& h, int program) {
  return InstanceFrames(h, program, &host::PppInstanceInfo::start_frame);
}
std::vector<int> ProgramReleases(const host::HostCore& h, int program) {
  return InstanceFrames(h, program, &host::PppInstanceInfo::release_frame);
}
int LastRelease(const host::HostCore& h) {
  int last = -1;
  for (const host::PppInstanceInfo& i : h.Get<host::Particles>().Instances()) last = std::max(last, i.release_frame);
  return last;
}

host::World WorldFor(const host::Plugin& plugin, const host::World& world) {
  host::World own;
  std::string error;
  // A failed load marks the test as failed but does not stop it; the merge still runs.
  EXPECT_TRUE(host::LoadPluginWorld(plugin.path, &own, &error)) << error;
  return host::WorldOver(own, world);
}

Played PlayLoaded(host::Plugin& plugin, const PlayRequest& rq) {
  Played p;
  p.host = std::make_unique<host::HostCore>(WorldFor(plugin, rq.world));
  // Runs before the play so that overrides are in place for the plug-in's first call.
  if (rq.setup) rq.setup(*p.host);
  host::PlayOptions options;
  options.max_frames = rq.max_frames;
  options.extra_frames = rq.extra_frames;
  options.calls = rq.calls;
  options.call_bound_seconds = rq.call_bound_seconds;
  // The callbacks hold the bare host pointer, which stays valid when p is moved because the host
  // itself lives on the heap.
  host::HostCore* h = p.host.get();
  if (rq.before_frame) options.before_frame = [h, f = rq.before_frame](int frame) { f(*h, frame); };
  // A negative value leaves the end to the play's other conditions; 50 ends it once the host's
  // frame reaches 50.
  if (rq.host_ends_at >= 0) options.host_decides_end = [h, end = rq.host_ends_at] { return h->frame() >= end; };
  p.result = host::Play(plugin, *p.host, options);
  return p;
}

std::string Played::Trace() const { return host == nullptr ? "" : host->Tape().Text(); }

host::TraceTape Played::Tape() const { return host == nullptr ? host::TraceTape() : host->Tape(); }

host::TraceTape Played::CloseWithTape() {
  // The tape must be taken before the host is dropped; afterwards Trace and Tape answer empty.
  host::TraceTape tape = Tape();
  host.reset();
  return tape;
}

Played PlayPlugin(const PlayRequest& rq) {
  auto plugin = OpenPlugin(rq.plugin, rq.dll);
  if (plugin == nullptr) return {};
  Played p = PlayLoaded(*plugin, rq);
  // The result takes the plug-in over and so keeps it loaded while the caller reads memory that
  // belongs to it. PlayLoaded alone leaves that to its caller.
  p.plugin = std::move(plugin);
  return p;
}

::testing::AssertionResult SameTrace(const host::TraceTape& so, const host::TraceTape& dll) {
  // Without this check two runs that recorded nothing could pass as equal.
  if (so.size() == 0) return ::testing::AssertionFailure() << "the shared object's trace is empty";
  const long at = host::FirstDifference(so, dll);
  if (at < 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << host::DifferenceReport(so, dll, at);
}

}  // namespace fxtest
