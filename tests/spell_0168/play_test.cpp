// Effect 0168 played through the test host with 1 to 32 targets: the caster's
// showings, the programs of the glide, rise, hover, descent and strike on
// their frames, the first target drawn 50 units back after the strike, the
// trails, both matrices given back when the scripts end at 842, the end
// after the last instance, no hit report; scene-changed keys over two plays
// in one load; the shared object's trace against the DLL's. Frames count
// from the timeline's first run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/common/play.h"

namespace {

struct Played168 {
  fxtest::Played p;
  int start = -1;
  std::vector<int> Frames(const char* routine) const {
    std::vector<int> out;
    for (int f : p.H().FramesOf(routine)) out.push_back(f - start);
    return out;
  }
  std::vector<const host::Event*> Calls(const char* routine) const { return p.H().CallsTo(routine); }
};

int StartOf(const host::HostCore& h) {
  for (const host::Event* e : h.CallsTo("PppManagerInit")) return e->frame + 1;
  return -1;
}

host::World WorldOf(int targets) {
  host::World w = fxtest::WorldWithTargets(targets);
  w.particles.handle_sprite_frames = 2;  // the trail sprites draw
  return w;
}

Played168 PlayWith(host::World w, bool dll = false) {
  fxtest::PlayRequest rq{.plugin = "spell_0168", .dll = dll, .world = std::move(w)};
  rq.extra_frames = 2;
  // The caster's bones move 3 units a frame along x (the host's own bones
  // stand still), so that the trails have a path to lay their sprites on.
  rq.setup = [](host::HostCore& h) {
    h.Override<host::Routine::ActorGetBonePosition>([&h](const host::args::ActorGetBonePosition& a) {
      a.out.Store({3.0f * static_cast<float>(h.frame()), -static_cast<float>(a.bone), 0.0f, 1.0f});
    });
  };
  Played168 r{fxtest::PlayPlugin(rq)};
  r.start = StartOf(r.p.H());
  return r;
}

std::vector<int> Relative(std::vector<int> v, int start) {
  for (int& f : v)
    if (f >= 0) f -= start;
  return v;
}

// Frames in which a trail sprite (ribbon k, sprite i) was keyed for drawing.
std::vector<int> TrailFrames(const Played168& r, int first, int last) {
  std::vector<int> out;
  for (const host::Event* e : r.Calls("PrimCacheMakeKey")) {
    const int f = e->frame - r.start;
    if (f < first || f > last) continue;
    if (out.empty() || out.back() != f) out.push_back(f);
  }
  return out;
}

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, PlaysTheTimelineAndGivesTheActorsBack) {
  const Played168 r = PlayWith(WorldOf(GetParam()));
  ASSERT_EQ(r.p.result.status, host::kEnded) << r.p.result.message;
  ASSERT_GE(r.start, 0);
  const int s = r.start;

  // The caster: hidden at set-up, shown at 110, hidden at 370, shown at 480.
  std::vector<std::pair<int, int>> shown;
  for (const host::Event* e : r.Calls("CharacterSetVisible"))
    if (e->Int("character") == 0) shown.push_back({e->frame - s, e->Int("visible")});
  // (At 0 the group is hidden and the caster once more.)
  EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{-1, 0}, {0, 0}, {0, 0}, {110, 1}, {370, 0}, {480, 1}}));

  // Programs: 5 over the glide, 4 and 3 from 199 and 200 shrunk away to 359,
  // 1 over the hover, 6 and 7 over the descent, 2 and 0 at the strike.
  EXPECT_EQ(Relative(fxtest::ProgramStarts(r.p.H(), 5), s), std::vector<int>{110});
  EXPECT_EQ(Relative(fxtest::ProgramReleases(r.p.H(), 5), s), std::vector<int>{200});
  EXPECT_EQ(Relative(fxtest::ProgramStarts(r.p.H(), 4), s), std::vector<int>{199});
  EXPECT_EQ(Relative(fxtest::ProgramStarts(r.p.H(), 3), s), std::vector<int>{200});
  EXPECT_EQ(Relative(fxtest::ProgramReleases(r.p.H(), 3), s), std::vector<int>{359});
  EXPECT_EQ(Relative(fxtest::ProgramReleases(r.p.H(), 4), s), std::vector<int>{359});
  EXPECT_EQ(Relative(fxtest::ProgramStarts(r.p.H(), 1), s), std::vector<int>{370});
  EXPECT_EQ(Relative(fxtest::ProgramReleases(r.p.H(), 1), s), std::vector<int>{520});
  for (int k : {6, 7}) {
    EXPECT_EQ(Relative(fxtest::ProgramStarts(r.p.H(), k), s), std::vector<int>{520}) << k;
    EXPECT_EQ(Relative(fxtest::ProgramReleases(r.p.H(), k), s), std::vector<int>{640}) << k;
  }
  // The strike's two start after 21 and 58 frames and end with their
  // lifetimes (60 and 160 steps).
  EXPECT_EQ(Relative(fxtest::ProgramStarts(r.p.H(), 2), s), std::vector<int>{640});
  EXPECT_EQ(Relative(fxtest::ProgramReleases(r.p.H(), 2), s), std::vector<int>{640 + 21 + 60 - 1});
  EXPECT_EQ(Relative(fxtest::ProgramStarts(r.p.H(), 0), s), std::vector<int>{640});
  EXPECT_EQ(Relative(fxtest::ProgramReleases(r.p.H(), 0), s), std::vector<int>{640 + 58 + 160 - 1});

  // The strike's shake starts after its 58 frames of delay.
  int shake = -1;
  for (const host::Event* e : r.Calls("ScreenShakeSet"))
    if (e->Float("x") != 0.0f || e->Float("y") != 0.0f) {
      shake = e->frame - s;
      break;
    }
  EXPECT_EQ(shake, 640 + 58);

  // The first target's matrix: 50 units back from its place after the strike.
  const auto attach = r.Calls("ActorAttachMatrix");
  ASSERT_EQ(attach.size(), 4u);
  const uint32_t target_matrix = attach[0]->Word(1);
  float m[16];
  std::memcpy(m, reinterpret_cast<const void*>(static_cast<uintptr_t>(target_matrix)), sizeof m);
  const host::Place place = host::World{}.characters.PositionOf(1);
  const double dx = m[12] - place.x, dy = m[13] - place.y, dz = m[14] - place.z;
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 50.0, 1e-3);
  EXPECT_NEAR(dy, 0.0, 1e-4);

  // The scripts end at 842: both matrices are detached then, after the
  // trails' sprites are given back.
  EXPECT_EQ(attach[2]->Word(1), 0u);
  EXPECT_EQ(attach[3]->Word(1), 0u);
  EXPECT_EQ(attach[2]->frame - s, 842);
  EXPECT_EQ(r.Frames("SceneNotifyA"), std::vector<int>{842});
  // The scene's two switches turned off at 0 are on again, the caster's
  // model activated once.
  const host::SceneWorld& scene = r.p.H().world().scene;
  EXPECT_EQ(scene.flag_c, 1);
  EXPECT_EQ(scene.flag_d, 1);
  EXPECT_EQ(scene.notices_b, 1);
  EXPECT_EQ(r.Frames("SceneSetFlagC"), (std::vector<int>{0, 842}));
  EXPECT_EQ(r.p.H().Get<host::Characters>().activations.at(0), 1);
  EXPECT_EQ(r.Calls("PrimCacheRelease").size(), 4u * 150u);

  // The end comes after the last instance, and no hit is reported.
  const std::vector<int> finished = r.Frames("EffectReportFinished");
  ASSERT_FALSE(finished.empty());
  EXPECT_GT(finished.front(), 842);
  EXPECT_EQ(finished.front(), fxtest::LastRelease(r.p.H()) - s + 1);
  for (const char* hit : {"BattleHit", "TargetHit", "CharacterPlayHitReaction"})
    EXPECT_TRUE(r.Calls(hit).empty()) << hit;

  // The trails draw nothing on the frame of a reset (one point recorded),
  // then every frame.
  const std::vector<int> trails = TrailFrames(r, 109, 202);
  ASSERT_FALSE(trails.empty());
  EXPECT_EQ(trails.front(), 111);
  EXPECT_EQ(std::count(trails.begin(), trails.end(), 200), 0);
  EXPECT_EQ(std::count(trails.begin(), trails.end(), 201), 1);
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

// The eye's distance from the look-at point at the end of the last orbit.
float FinalDistance(const fxtest::Played& p, int start) {
  const host::CameraPose c = p.H().Get<host::Cameras>().At(start + 835);
  float d = 0.0f;
  for (int i = 0; i < 3; ++i) d += (c.eye[i] - c.look[i]) * (c.eye[i] - c.look[i]);
  return std::sqrt(d);
}

// Scene 0x209 brings the last orbit 5 units closer, on every play of one
// load; scene 0x18b entry 0x46 pushes the first target also 1.8 down.
TEST(Spell0168, SceneChangesHoldForEachPlayOfOneLoad) {
  {
    const Played168 plain = PlayWith(WorldOf(1));
    EXPECT_NEAR(FinalDistance(plain.p, plain.start), 99.92f, 1e-2);
  }
  host::World w = WorldOf(1);
  w.scene.scene_id = 0x2090000;
  // Two plays on one host and one load, as the host plays an effect again.
  auto plugin = fxtest::OpenPlugin("spell_0168", false);
  host::HostCore h(w);
  for (int play = 0; play < 2; ++play) {
    host::Lifecycle& life = h.Get<host::Lifecycle>();
    life.load_request_frame = life.first_finished_frame = life.end_called_frame = -1;
    life.finished_reports = 0;
    h.Get<host::Resources>().group_busy_until.clear();
    const size_t first = h.Events().size();
    const host::PlayResult res = host::Play(*plugin, h, host::PlayOptions{});
    ASSERT_EQ(res.status, host::kEnded) << play << ": " << res.message;
    int start = -1;
    for (size_t i = first; i < h.Events().size() && start < 0; ++i)
      if (h.Events()[i].kind == host::Event::HostCall && h.Events()[i].Name() == "PppManagerInit")
        start = h.Events()[i].frame + 1;
    const host::CameraPose c = h.Get<host::Cameras>().At(start + 835);
    float d = 0.0f;
    for (int i = 0; i < 3; ++i) d += (c.eye[i] - c.look[i]) * (c.eye[i] - c.look[i]);
    EXPECT_NEAR(std::sqrt(d), 94.92f, 1e-2) << play;
  }
}

TEST(Spell0168, StrikeInSceneLowersTheTarget) {
  host::World low = WorldOf(1);
  low.scene.scene_id = 0x18b0046;
  const Played168 r = PlayWith(low);
  const uint32_t target_matrix = r.Calls("ActorAttachMatrix")[0]->Word(1);
  float m[16];
  std::memcpy(m, reinterpret_cast<const void*>(static_cast<uintptr_t>(target_matrix)), sizeof m);
  EXPECT_NEAR(m[13] - host::World{}.characters.PositionOf(1).y, 1.8f, 1e-4);
}

// A caster outside the battle characters is hidden and faded as an actor.
TEST(Spell0168, ActorCasterUsesTheActorForms) {
  host::World w = WorldOf(2);
  w.battle.caster = 40;
  const Played168 r = PlayWith(w);
  ASSERT_EQ(r.p.result.status, host::kEnded) << r.p.result.message;
  EXPECT_TRUE(r.Calls("CharacterFade").empty());
  std::vector<std::pair<int, float>> fades;
  for (const host::Event* e : r.Calls("ActorFadeTo")) fades.push_back({e->frame - r.start, e->Float("alpha")});
  EXPECT_EQ(fades, (std::vector<std::pair<int, float>>{{370, 0.0f}, {480, 1.0f}, {842, 1.0f}}));
  EXPECT_EQ(r.Frames("ActorSetHidden").front(), -1);
}

TEST(Spell0168, SameTraceFromBothBuilds) {
  const host::TraceTape so = PlayWith(WorldOf(3)).p.CloseWithTape();
  const host::TraceTape dll = PlayWith(WorldOf(3), true).p.CloseWithTape();
  EXPECT_TRUE(fxtest::SameTrace(so, dll));
}

}  // namespace
