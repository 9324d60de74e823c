// Playthrough of the Ego test plug-in (tests/plugins/ego_probe) in both
// builds: the frames of its events, the end report, and what it gives back.
#include "host/host.h"
#include "tests/common/ego_fixture.h"
#include "tests/common/play.h"

namespace egotest {
namespace {

EgoRun PlayProbe(bool dll, host::World world, int extra = 2) {
  return PlayEgoProbe("ego_probe", dll, std::move(world), extra);
}

class ProbePlay : public ::testing::TestWithParam<bool> {};

TEST_P(ProbePlay, EventsEndAndRestores) {
  const host::World start;
  EgoRun run = PlayProbe(GetParam(), start);
  ASSERT_NE(run.host, nullptr);
  const host::PlayResult& r = run.result;
  ASSERT_EQ(r.status, host::kEnded) << r.message;
  const int L = run.load_frame;  // call k of the main program runs in frame L + k - 1
  // Resources busy for 2 frames, the sound group for 1 call: loaded in frame 3.
  EXPECT_EQ(L, 3);
  auto k = [L](int call) { return L + call - 1; };

  EXPECT_EQ(run.FramesOf("SoundPlayAt"), std::vector<int>{k(12)});
  auto updates = run.FramesOf("SoundUpdateAt");
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates.front(), k(13));
  EXPECT_EQ(updates.back(), k(43));
  EXPECT_EQ(updates.size(), 31u);
  EXPECT_EQ(run.FramesOf("PppInstanceStart"), std::vector<int>{k(10)});
  // The program lives 30 steps (the host's default): steps in calls 10 to 39.
  EXPECT_EQ(run.FramesOf("PppInstanceRelease"), std::vector<int>{k(39)});
  EXPECT_EQ(run.FramesOf("PppInstanceStep").size(), 30u);
  // The bone matrix of the caster's actor, bone 3, every frame from call 1.
  auto bones = run.host->CallsTo("ActorGetBoneMatrix");
  ASSERT_FALSE(bones.empty());
  EXPECT_EQ(bones.front()->frame, k(1));

  // The background: dimmed from call 10, at a quarter from call 17, fading
  // back from call 40 and released in call 43, which gives back the level.
  auto factors = run.host->CallsTo("ColorFactorsSet");
  ASSERT_FALSE(factors.empty());
  EXPECT_EQ(run.FramesOf("ScreenSetLevel"), std::vector<int>{k(43)});
  EXPECT_EQ(run.FramesOf("SceneFlagsClear"), std::vector<int>{k(43)});

  // The main task ends in call 44; the end is reported from then on, on
  // every frame until the end routine.
  EXPECT_EQ(r.end_frame, k(44));
  EXPECT_EQ(r.finished_reports, 3);
  EXPECT_EQ(run.FramesOf("EffectReportFinished"), (std::vector<int>{k(44), k(45), k(46)}));

  // Everything given back and released.
  const host::World& w = run.host->world();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w.scene.ambient_color[i], start.scene.ambient_color[i]);
    EXPECT_EQ(w.scene.color_factors[i], 1.0f);
    EXPECT_EQ(w.scene.background[i], start.scene.background[i]);
  }
  EXPECT_EQ(w.camera.screen_level, start.camera.screen_level);
  EXPECT_EQ(w.scene.flags & 4, 0u);
  EXPECT_EQ(w.scene.flags & 1, 1u);
  EXPECT_EQ(r.instances_started, 1);
  EXPECT_EQ(r.instances_released, 1);
  EXPECT_TRUE(r.failures.empty());
  EXPECT_EQ(*reinterpret_cast<const int32_t*>(&run.host->data().lock_flag), 0);
}

TEST_P(ProbePlay, PausedSceneHoldsTheProgramButNotTheParticle) {
  host::World world;
  world.scene.paused = {{20, 24}};  // 5 frames within the program's calls 18 to 22
  EgoRun run = PlayProbe(GetParam(), world, 0);
  ASSERT_NE(run.host, nullptr);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  const int L = run.load_frame;
  // Calls before the pause keep their frames; later calls move by 5.
  EXPECT_EQ(run.FramesOf("SoundPlayAt"), std::vector<int>{L + 11});
  EXPECT_EQ(run.FramesOf("ScreenSetLevel"), std::vector<int>{L + 42 + 5});
  EXPECT_EQ(run.result.end_frame, L + 43 + 5);
  // The particle under ScreenRoot steps on through the pause.
  EXPECT_EQ(run.FramesOf("PppInstanceRelease"), std::vector<int>{L + 38});
  // The sound node under the paused SceneRoot does not follow its sound then.
  for (int f : run.FramesOf("SoundUpdateAt")) EXPECT_TRUE(f < 20 || f > 24) << f;
  EXPECT_EQ(run.host->data().host_pause, 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, ProbePlay, ::testing::Values(false, true), fxtest::BuildName);

TEST(ProbeTrace, SharedObjectAndDllTracesAreIdentical) {
  host::World world;
  world.scene.paused = {{30, 31}};
  EgoRun so = PlayProbe(false, world);
  const host::TraceTape so_trace = so.CloseWithTape();  // one test host at a time
  EgoRun dll = PlayProbe(true, world);
  ASSERT_EQ(so.result.status, host::kEnded) << so.result.message;
  ASSERT_EQ(dll.result.status, host::kEnded) << dll.result.message;
  EXPECT_TRUE(fxtest::SameTrace(so_trace, dll.Tape()));
}

}  // namespace
}  // namespace egotest
