// Effect 0316 played through the test host on character 20 in the
// alternate actor mode: the colour pulses of the script, the flash, the
// actor hidden at 166; program 1 at 185 flaring the actor 120 steps in,
// program 0 at 305 fading it out 60 steps in and hiding it 30 steps later;
// the scene at half brightness from 64 to 455; 80 scattered sprites and the
// burst; the end three frames after the script, the list and both programs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {

constexpr int kFirst = 1;  // fixture frame of the script's frame 0

host::World ActorWorld() {
  host::World w = BaseWorld(0);
  w.characters.positions[20] = host::Place{40.0f, -10.0f, 60.0f};
  w.characters.yaws[20] = 1.0f;
  return w;
}

PlayRun PlayIt(bool dll = false, bool trace = false) {
  Request rq;
  rq.plugin = "spell_0316";
  rq.world = ActorWorld();
  rq.dll = dll;
  rq.keep_trace = trace;
  return Play(rq);
}

TEST(Spell0316, PulsesProgramsAndFadesOnTheirFrames) {
  const PlayRun run = PlayIt();
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.Of("BattleHit").empty());

  // The script's colour scale on the actor, then program A's flare.
  std::vector<std::pair<int, std::string>> scales;
  for (const HostCall* c : run.Of("ActorSetColorScale")) scales.push_back({c->frame, c->args});
  ASSERT_EQ(scales.size(), 8u);
  const int script_frames[] = {0, 76, 80, 84, 88, 144, 148};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(scales[k].first, kFirst + script_frames[k]) << k;
  EXPECT_EQ(scales[7].first, kFirst + 305);
  EXPECT_EQ(scales[7].second.substr(scales[7].second.size() - 10), ",2,2,2,16]");

  ASSERT_EQ(run.strikes.size(), 2u);
  EXPECT_EQ(run.strikes[0].program, 1);
  EXPECT_EQ(run.strikes[0].first_step, kFirst + 185);
  EXPECT_EQ(run.strikes[1].program, 0);
  EXPECT_EQ(run.strikes[1].first_step, kFirst + 305);

  EXPECT_EQ(run.FramesOf("ActorHide"), (std::vector<int>{kFirst + 166}));
  EXPECT_EQ(run.FramesOf("ActorFadeTo"), (std::vector<int>{kFirst + 365}));
  EXPECT_EQ(run.FramesOf("ActorSetHidden"), (std::vector<int>{kFirst + 395}));

  // Sounds 0 and 1 at set-up, 2 when program A starts, 3 130 steps into B.
  std::vector<std::pair<int, int>> sounds;
  for (const HostCall* c : run.Of("SoundPlay")) sounds.push_back({c->frame, c->item});
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {kFirst + 185, 2}, {kFirst + 435, 3}}));

  EXPECT_EQ(run.FramesOf("RgbaFadeTask").size(), 0u);
  const int end = run.EndReport();
  EXPECT_GE(end, run.strikes[1].release + 3);
  EXPECT_GE(end, kFirst + 182 + 3);
}

// The screen colour scale: 1.0 down to 0.5 over the first 64 frames, held
// until 455, then back to 1.0 over 52 frames.
TEST(Spell0316, SceneDimsToHalfAndBack) {
  const PlayRun run = PlayIt();
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  std::vector<std::pair<int, float>> levels;
  for (const HostCall* c : run.Of("ScreenSetColorScale")) levels.push_back({c->frame, c->numbers[0]});
  ASSERT_FALSE(levels.empty());
  int dimmed = -1, raised = -1;
  for (auto [frame, level] : levels) {
    if (dimmed < 0 && level == 0.5f) dimmed = frame;
    if (frame > dimmed && dimmed >= 0 && raised < 0 && level > 0.5f) raised = frame;
  }
  EXPECT_EQ(dimmed, kFirst + 63);
  EXPECT_EQ(raised, kFirst + 455);
  EXPECT_FLOAT_EQ(levels.back().second, 1.0f);
  EXPECT_EQ(levels[levels.size() - 2].first, kFirst + 455 + 51);
}

// The spawner: one sprite on every second of its 160 runs; the 80th on the
// run that frees the task. Each sprite draws two symmetric offsets of 35.
TEST(Spell0316, SpawnerMakesEightySprites) {
  const PlayRun run = PlayIt();
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  std::vector<int> frames;
  for (const HostCall* c : run.Of("RandomFloatScaled"))
    if (c->numbers[0] == 35.0f) frames.push_back(c->frame);
  ASSERT_EQ(frames.size(), 160u);
  EXPECT_EQ(frames[1], 2);
  EXPECT_EQ(frames.back(), 160);
}

// The burst: 28 sprites, while the pool has room, on each of the hook's 16 frames (166 to 181).
TEST(Spell0316, BurstOnTheHooksSixteenFrames) {
  const PlayRun run = PlayIt();
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  std::map<int, int> per_frame;
  for (const HostCall* c : run.Of("RandomFloatUpTo"))
    if (c->numbers[0] == 30.0f) ++per_frame[c->frame];
  ASSERT_EQ(per_frame.size(), 16u);
  EXPECT_EQ(per_frame.begin()->first, kFirst + 166);
  EXPECT_EQ(per_frame.rbegin()->first, kFirst + 181);
  // The host's sprites have no frames, so a sprite that lives until its
  // animation ends is freed at once and the pool always has room.
  for (auto [frame, n] : per_frame) EXPECT_EQ(n, 28) << frame;
}

TEST(Spell0316, SharedObjectAndDllMakeTheSameCalls) {
  Request rq;
  rq.plugin = "spell_0316";
  rq.world = ActorWorld();
  ExpectSameTraces(rq);
}

}  // namespace
}  // namespace onloaded
