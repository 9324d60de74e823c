// Playthroughs of the curve-cast effects: the cases (targets and the keys
// of the curve), their worlds with bystanders, main frames, and what both
// effects give back at the end.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/domains/lifecycle/lifecycle.h"
#include "host/domains/particles/particles.h"
#include "host/domains/resources/resources.h"
#include "tests/common/ego_member_fixture.h"

namespace curvetest {

using egofam::Playthrough;

struct Case {
  int targets;
  int keys;  // keys of the curve after its origin (0: one per chain point, 2)
};
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.targets << " targets, " << c.keys << " keys"; }
inline std::string CaseName(const ::testing::TestParamInfo<Case>& i) {
  return std::to_string(i.param.targets) + "_targets_" + std::to_string(i.param.keys) + "_keys";
}

// Targets 1 to n, battle list 16 of the caster (0), the targets and the
// bystanders (character -> kind), the curve's keys and the scene.
inline host::World CastWorld(const Case& c, int32_t scene, const std::map<int, int32_t>& bystanders) {
  host::World w = fxtest::WorldWithTargets(c.targets);
  w.curves.keys = c.keys;
  w.scene.scene_id = scene;
  w.battle.list16 = {0};
  for (int t = 1; t <= c.targets; ++t) w.battle.list16.push_back(t);
  for (const auto& [character, kind] : bystanders) {
    w.battle.list16.push_back(character);
    if (kind != 0) w.characters.kinds[character] = kind;
  }
  return w;
}

// Main frame f is the main program's call f + 1.
inline int Main(const Playthrough& p, int host_frame) { return p.Call(host_frame) - 1; }

// The point walks the curve 4.0 a call from main frame `first`; its end
// (key count x 3.0) shows in the next frame's main call.
inline int ExpectedD(int first, int keys) {
  const int n = keys > 0 ? keys : 2;
  return first + (3 * n + 3) / 4;
}

// (main frame, value) pairs, sorted.
using Pairs = std::vector<std::pair<int, int>>;
inline Pairs Sorted(Pairs v) {
  std::sort(v.begin(), v.end());
  return v;
}
inline Pairs SoundsOf(const Playthrough& p) {
  Pairs out;
  for (const host::Event* e : p.Calls("SoundPlayAt")) out.push_back({Main(p, e->frame), p.SoundIndex(*e)});
  return Sorted(out);
}
inline Pairs HiddenOf(const Playthrough& p) {
  Pairs out;
  for (const host::Event* e : p.Calls("CharacterSetVisible")) {
    EXPECT_EQ(e->Int(1), 0);
    out.push_back({Main(p, e->frame), e->Int(0)});
  }
  return out;
}

// Every target let go of the group's matrices, and the targets and the
// caster given their placement and facing back in the end routine's frame.
inline void ExpectGivenBack(const Playthrough& p, int targets, int end_routine_frame) {
  std::map<uint32_t, uint32_t> last_attach;
  for (const host::Event* e : p.Calls("ActorAttachMatrix")) last_attach[e->Word(0)] = e->Word(1);
  EXPECT_EQ(static_cast<int>(last_attach.size()), targets);
  for (const auto& [actor, matrix] : last_attach) EXPECT_EQ(matrix, 0u);
  std::map<uint32_t, int> placed, turned;
  for (const host::Event* e : p.Calls("ActorSetPlacement"))
    if (e->frame == end_routine_frame) ++placed[e->Word(0)];
  for (const host::Event* e : p.Calls("ActorSetYaw"))
    if (e->frame == end_routine_frame) ++turned[e->Word(0)];
  EXPECT_EQ(static_cast<int>(placed.size()), targets + 1) << "the targets and the caster";
  EXPECT_EQ(placed.size(), turned.size());
}

// Two plays in one load, on one host: what each play started and hit, by
// main frame.
struct LoadedPlay {
  host::PlayResult result;
  std::vector<std::pair<int, int>> starts;  // (main frame, program)
  std::vector<int> hits;                    // main frames
};
// One play on a host that has played the plug-in before.
inline LoadedPlay PlayOn(host::Plugin& plugin, host::HostCore& h) {
  host::Lifecycle& life = h.Get<host::Lifecycle>();
  life.load_request_frame = life.first_finished_frame = life.end_called_frame = -1;
  life.finished_reports = 0;
  h.Get<host::Resources>().group_busy_until.clear();
  const size_t first_event = h.Events().size();
  const size_t first_instance = h.Get<host::Particles>().Instances().size();
  host::PlayOptions options;
  options.extra_frames = 2;
  LoadedPlay run;
  run.result = host::Play(plugin, h, options);
  int load = -1;
  for (size_t i = first_event; i < h.Events().size(); ++i) {
    const host::Event& e = h.Events()[i];
    if (e.kind != host::Event::HostCall) continue;
    if (load < 0 && e.Is(host::Routine::CameraGetProjectionMatrix)) load = e.frame;
    if (e.Is(host::Routine::BattleHit)) run.hits.push_back(e.frame - load);
  }
  const auto& instances = h.Get<host::Particles>().Instances();
  for (size_t i = first_instance; i < instances.size(); ++i)
    run.starts.push_back({instances[i].start_frame - load, instances[i].program_index});
  std::sort(run.starts.begin(), run.starts.end());
  return run;
}

}  // namespace curvetest
