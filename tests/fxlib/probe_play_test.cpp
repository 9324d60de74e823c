// The standard-frame test plug-in played through the host from start to end
// in both builds: the frames of its sounds, hits, instances and end report
// follow from its timeline, nothing is left behind, and the shared object
// and the DLL make the same calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/common/play.h"

namespace fxtest {
namespace {

struct ProbeRun {
  host::PlayResult result;
  host::TraceTape trace;
  std::vector<std::string> findings, ppp_left;
  host::World world;
  size_t hooks_left = 0;
  std::vector<std::pair<int, std::string>> calls;  // (frame, "Name args") of the calls the test follows
};

// Loading reported in frame 5: the group is busy until frame 3, the load
// state comes 2 frames after the request. Motion 31 of the caster's list
// runs 10 frames.
ProbeRun Play(bool dll) {
  ProbeRun run;
  PlayRequest rq{.plugin = "fx_standard_probe", .dll = dll, .extra_frames = 2};
  host::World& w = rq.world;
  w.battle.caster = 4;
  w.battle.targets = {7, 8};
  w.resources.load_busy_frames = 3;
  w.effect.load_state_delay = 2;
  w.characters.motion_frames_by_motion[31] = 10;
  w.characters.check_restored = true;
  w.camera.screen_level = 0.8f;
  Played p = PlayPlugin(rq);
  if (p.host == nullptr) return run;
  host::HostCore& h = p.H();
  run.result = p.result;
  run.trace = p.Tape();
  run.findings = h.Findings();
  h.Get<host::Particles>().Leftovers(run.ppp_left);
  run.world = h.world();
  run.hooks_left = h.Get<host::Draw>().hooks.size();
  for (const host::Event& e : h.Events()) {
    if (e.kind != host::Event::HostCall) continue;
    std::string name(e.Name());
    for (const char* follow : {"SoundPlay", "SoundPlayAt", "BattleHit", "PppInstanceStart", "PppInstanceRelease",
                               "EffectReportFinished", "CharacterSetMotionSpeed", "CharacterStartMotion",
                               "CharacterSetState", "CharacterSetVisible", "EffectLoadRequest"})
      if (name == follow) run.calls.push_back({e.frame, name + e.Json()});
  }
  return run;
}

class ProbePlay : public ::testing::TestWithParam<bool> {};

TEST_P(ProbePlay, PlaysItsTimelineAndLeavesNothingBehind) {
  ProbeRun run = Play(GetParam());
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.findings.empty()) << run.findings.front();
  EXPECT_TRUE(run.ppp_left.empty()) << run.ppp_left.front();
  const std::vector<std::pair<int, std::string>> expect = {
      {3, "EffectLoadRequest[4096,0]"},
      // Loaded in frame 5; the timeline runs from frame 6.
      {6, "SoundPlay[\"img\",64,256]"},
      {6, "CharacterSetMotionSpeed[4,0]"},
      {6, "CharacterStartMotion[4,30]"},
      {14, "CharacterSetMotionSpeed[4,256]"},
      {14, "CharacterStartMotion[4,31]"},
      {16, "PppInstanceStart[\"img\",4096,\"item:8.0/program:0\",1,0]"},
      {16, "SoundPlayAt[\"img\",[0,1,2,1],256]"},
      {20, "SoundPlay[\"img\",64,256]"},
      {21, "PppInstanceStart[\"img\",4096,\"item:8.0/program:1\",1,0]"},
      {22, "BattleHit[4,7,0]"},
      {24, "CharacterSetState[4,0]"},
      {26, "CharacterSetVisible[7,0]"},
      {26, "CharacterSetVisible[8,0]"},
      {27, "BattleHit[4,8,0]"},
      {30, "CharacterSetVisible[7,1]"},
      {30, "CharacterSetVisible[8,1]"},
      {32, "PppInstanceRelease[\"img\"]"},
      {35, "PppInstanceRelease[\"img\"]"},
      // The end watch reports one call after the last instance went, on every
      // frame until the end routine.
      {36, "EffectReportFinished[4096]"},
      {37, "EffectReportFinished[4096]"},
      {38, "EffectReportFinished[4096]"}};
  EXPECT_EQ(run.calls, expect);
  EXPECT_EQ(run.result.end_frame, 36);
  EXPECT_EQ(run.result.sounds, 3);
  EXPECT_EQ(run.result.hits, 2);
  EXPECT_EQ(run.result.instances_started, 2);
  EXPECT_EQ(run.result.instances_released, 2);
  // What the effect changed on the host is given back.
  EXPECT_EQ(run.world.camera.screen_level, 0.8f);
  for (float c : run.world.camera.color_scale) EXPECT_EQ(c, 1.0f);
  EXPECT_EQ(run.world.scene.flags & 4u, 0u);
  EXPECT_EQ(run.world.characters.motion_speed[4], 256);
  EXPECT_EQ(run.hooks_left, 0u);
}

INSTANTIATE_TEST_SUITE_P(Builds, ProbePlay, ::testing::Values(false, true), BuildName);

TEST(ProbePlayTrace, SharedObjectAndDllMakeTheSameCalls) {
  ProbeRun so = Play(false), dll = Play(true);
  EXPECT_TRUE(fxtest::SameTrace(so.trace, dll.trace));
}

}  // namespace
}  // namespace fxtest
