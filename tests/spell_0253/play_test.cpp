// Effect 0253 played through the test host: the leap to the stage point in
// 28 frames, the five programs from frame 30 (two with long delays), the
// camera set at 120 and panned from 180 over 80 frames, the shake from 136
// until the script ends, the caster's state and effect flag given back, and
// the finished notice after the three-frame countdown; the same calls from
// the shared object and the DLL. Script frame n is fixture frame n + 1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {

constexpr int kFirst = 1;

PlayRun PlayIt(int targets) {
  Request rq;
  rq.plugin = "spell_0253";
  rq.world = BaseWorld(targets);
  return Play(rq);
}

class Stage : public ::testing::TestWithParam<int> {};

TEST_P(Stage, LeapProgramsCameraAndShakeOnTheirFrames) {
  const PlayRun run = PlayIt(GetParam());
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;

  // The leap: one position a frame, the 28th on the stage point.
  const auto moves = run.Of("CharacterSetPosition");
  ASSERT_GE(moves.size(), 28u);
  EXPECT_EQ(moves[0]->frame, kFirst);
  EXPECT_EQ(moves[27]->frame, kFirst + 27);
  EXPECT_FLOAT_EQ(moves[27]->floats[0], -194.0f);
  EXPECT_FLOAT_EQ(moves[27]->floats[1], 0.0f);
  EXPECT_FLOAT_EQ(moves[27]->floats[2], 60.0f);
  const Vec3 start = Position(BaseWorld(0), 0);
  EXPECT_GT(std::fabs(moves[0]->floats[0] - start.x), 0.0f);

  std::vector<std::pair<int, int>> sounds;
  for (const HostCall* c : run.Of("SoundPlay")) sounds.push_back({c->frame, c->item});
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{kFirst + 6, 0}, {kFirst + 128, 1}}));

  // Programs 2, 0, 4, 1 and 5, started at 30; the delayed ones step first
  // at 78, 78, 130 and 168; the last two at their fixed stage points.
  ASSERT_EQ(run.strikes.size(), 5u);
  const int programs[] = {2, 0, 4, 1, 5};
  const int first[] = {30, 78, 78, 130, 168};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(run.strikes[k].program, programs[k]) << k;
    EXPECT_EQ(run.strikes[k].first_step, kFirst + first[k]) << k;
  }
  EXPECT_FLOAT_EQ(run.strikes[3].base.x, -194.0f);
  EXPECT_FLOAT_EQ(run.strikes[3].base.y, 50.0f);
  EXPECT_FLOAT_EQ(run.strikes[4].base.x, -224.0f);
  EXPECT_FLOAT_EQ(run.strikes[4].base.y, 30.0f);

  // The camera: the fixed eye until 120, then (128, -16, 62), panned from
  // 180 to (128, -26, 62) over 80 frames. The camera task steps in the calc
  // phase, before the script's natives of that frame, so each change shows
  // from the next frame.
  std::vector<std::pair<int, std::vector<float>>> eyes;
  for (const HostCall* c : run.Of("CameraSetPoint"))
    if (c->words[1] == 1) eyes.push_back({c->frame, {c->floats[0], c->floats[1], c->floats[2]}});
  ASSERT_FALSE(eyes.empty());
  for (const auto& [frame, eye] : eyes) {
    const std::string at = "frame " + std::to_string(frame);
    if (frame <= kFirst + 120) {
      EXPECT_EQ(eye, (std::vector<float>{-376.0f, 65.0f, 199.0f})) << at;
    } else if (frame <= kFirst + 180) {
      EXPECT_EQ(eye, (std::vector<float>{128.0f, -16.0f, 62.0f})) << at;
    } else if (frame > kFirst + 180 + 80) {
      EXPECT_FLOAT_EQ(eye[1], -26.0f) << at;
    } else {
      EXPECT_LE(eye[1], -16.0f) << at;
      EXPECT_GE(eye[1], -26.0f) << at;
    }
  }
  EXPECT_EQ(run.Of("CameraTakeControl").size(), 1u);
  EXPECT_EQ(run.FramesOf("ActorHide"), (std::vector<int>{0}));

  // The shake: a nonzero offset on every frame from the one after 136 (the
  // hook's first task steps in the next calc phase) until the script's last
  // frame.
  std::vector<int> shaken;
  for (const HostCall* c : run.Of("ScreenShakeSet"))
    if (c->numbers[0] != 0.0f) shaken.push_back(c->frame);
  ASSERT_FALSE(shaken.empty());
  EXPECT_EQ(shaken.front(), kFirst + 137);
  EXPECT_GE(shaken.back(), kFirst + 309);
  for (size_t k = 1; k < shaken.size(); ++k) EXPECT_EQ(shaken[k], shaken[k - 1] + 1) << shaken[k];

  // The end: state 1 and the effect flag off when script and programs are
  // done, the notice after three frames of countdown.
  const auto state = run.Of("CharacterSetState");
  ASSERT_FALSE(state.empty());
  EXPECT_EQ(state.back()->args, "[0,1]");
  const int done = state.back()->frame;
  EXPECT_GE(done, kFirst + 310);
  EXPECT_GE(done, run.LastRelease());
  EXPECT_EQ(run.FramesOf("CharacterSetEffectFlag"), (std::vector<int>{done}));
  EXPECT_EQ(run.EndReport(), done + 4);
  EXPECT_TRUE(run.Of("BattleHit").empty());
}

INSTANTIATE_TEST_SUITE_P(Targets, Stage, ::testing::Values(1, 3, 8, 32));

TEST(Spell0253, SharedObjectAndDllMakeTheSameCalls) {
  Request rq;
  rq.plugin = "spell_0253";
  rq.world = BaseWorld(3);
  ExpectSameTraces(rq);
}

}  // namespace
}  // namespace onloaded
