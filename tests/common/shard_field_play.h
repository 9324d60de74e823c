// What the playthroughs of the shard-field effects read back: the frame of
// the scripts' first run, the calls of a routine by script frame, the
// targets' characters a routine was called for, and the camera's eye.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "host/host.h"
#include "tests/common/play.h"

namespace shardtest {

// The scripts first run in the frame after the set-up on load.
inline int ScriptStart(const host::HostCore& h) {
  const auto init = h.CallsTo("PppManagerInit");
  return init.empty() ? -1 : init.front()->frame + 1;
}

// Script frames (counted from the scripts' first run) of a routine's calls.
inline std::vector<int> ScriptFrames(const host::HostCore& h, const char* routine) {
  std::vector<int> out;
  const int start = ScriptStart(h);
  for (int f : h.FramesOf(routine)) out.push_back(f - start);
  return out;
}

// Per script frame, the characters `routine` was called for (its first
// argument) with the value `param`, when that is `value`.
inline std::map<int, std::multiset<int>> CharactersBy(const host::HostCore& h, const char* routine, const char* param,
                                                      int value) {
  std::map<int, std::multiset<int>> out;
  const int start = ScriptStart(h);
  for (const host::Event* e : h.CallsTo(routine))
    if (e->Int(param) == value) out[e->frame - start].insert(e->Int(0));
  return out;
}

// Targets 1 to n that are battle characters (below 32): those the character
// forms of the host routines take; the others take the object forms.
inline std::multiset<int> Targets(int n) {
  std::multiset<int> out;
  for (int t = 1; t <= n && t < 32; ++t) out.insert(t);
  return out;
}

// Per script frame, the object-form motion rates set to `value`.
inline std::map<int, int> RatesBy(const host::HostCore& h, int value) {
  std::map<int, int> out;
  const int start = ScriptStart(h);
  for (const host::Event* e : h.CallsTo("ActorSetMotionRate"))
    if (e->Int("rate") == value) ++out[e->frame - start];
  return out;
}

inline std::array<float, 3> EyeAt(const host::HostCore& h, int script_frame) {
  const host::CameraPose pose = h.Get<host::Cameras>().At(ScriptStart(h) + script_frame);
  return {pose.eye[0], pose.eye[1], pose.eye[2]};
}

inline float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  float s = 0.0f;
  for (int k = 0; k < 3; ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(s);
}

// The primitive releases in the overlay call of the first end report:
// those made before the report and those made after it.
inline std::pair<int, int> ReleasesAroundEndReport(const host::HostCore& h) {
  const auto& events = h.Events();
  size_t report = 0;
  while (report < events.size() && events[report].Name() != "EffectReportFinished") ++report;
  std::pair<int, int> out{0, 0};
  if (report == events.size()) return out;
  for (size_t i = report; i-- > 0 && events[i].kind == host::Event::HostCall;)
    out.first += events[i].Name() == "PrimCacheRelease";
  for (size_t i = report + 1; i < events.size() && events[i].kind == host::Event::HostCall; ++i)
    out.second += events[i].Name() == "PrimCacheRelease";
  return out;
}

inline fxtest::Played Play(const char* plugin, int targets, int scene = 0, bool dll = false) {
  fxtest::PlayRequest rq{.plugin = plugin, .dll = dll, .world = fxtest::WorldWithTargets(targets)};
  rq.world.characters.check_restored = true;
  rq.world.scene.scene_id = scene;
  rq.extra_frames = 2;
  return fxtest::PlayPlugin(rq);
}

}  // namespace shardtest
