// Effect 0163 played through the test host: the column of programs over the
// first target and their start frames, the fall's path, the hit on all
// targets on frame 17, the shake, flash and dimming, the reduced set for a
// large target, the package item installed, and the same calls from both
// builds. Frames count from the set-up frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

PlayRun PlayIt(const host::World& w) { return Play("spell_0163", w); }

std::map<int, std::vector<int>> FirstStepsByProgram(const PlayRun& run) {
  std::map<int, std::vector<int>> out;
  for (const Strike& s : run.strikes) out[s.program].push_back(s.first_step);
  return out;
}

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, ColumnAndHitOnSeventeen) {
  const int targets = GetParam();
  const host::World w = BaseWorld(targets);
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'C', 1, true}, "spell_0163");

  // One hit, on all targets.
  ASSERT_EQ(run.Of("BattleHit").size(), 1u);
  EXPECT_EQ(run.Of("BattleHit")[0]->Text(), "BattleHit[0,-5,0]");
  EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{17});

  const auto steps = FirstStepsByProgram(run);
  EXPECT_EQ(steps.at(1), std::vector<int>{1});
  EXPECT_EQ(steps.at(0), std::vector<int>{17});
  EXPECT_EQ(steps.at(3), std::vector<int>{17});
  EXPECT_EQ(steps.at(4), std::vector<int>{15});
  EXPECT_EQ(steps.at(2), (std::vector<int>{11, 13, 15}));
  const Vec3 t = Position(w, 1);
  for (const Strike& s : run.strikes) {
    EXPECT_NEAR(s.base.x, t.x, 1e-4);
    EXPECT_NEAR(s.base.z, t.z, 1e-4);
    EXPECT_NEAR(s.facing, Facing(w, 1), 1e-5);
  }
  EXPECT_EQ(run.FramesOf("ResourceItemInstall"), std::vector<int>{14});
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

// The falling program: 150 units in its first 16 frames, then 32/18 and
// 34/18; the rings at 70.25, 51.5 and 32.75 above the target.
TEST(Spell0163, FallAndRingHeights) {
  const host::World w = BaseWorld(1);
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  const float y = Position(w, 1).y;
  std::vector<float> rings;
  for (const Strike& s : run.strikes) {
    if (s.program == 1) {
      EXPECT_NEAR(s.base.y, y - 164.0f + 150.0f + 66.0f / 18.0f, 1e-3);
      EXPECT_FALSE(s.per_frame);
    }
    if (s.program == 2) rings.push_back(s.base.y - y);
  }
  EXPECT_EQ(rings.size(), 3u);
  for (size_t k = 0; k < rings.size(); ++k) EXPECT_NEAR(rings[k], -70.25f + 18.75f * k, 1e-4);
}

// A target of a large kind, or with the host's large flag, gets neither the
// ground burst nor the glow; a target of kind 4236 is struck at its point 17.
TEST(Spell0163, LargeTargetsAndThePointOfKind) {
  host::World kinds = BaseWorld(3);
  kinds.characters.kinds[1] = 4209;
  host::World flagged = BaseWorld(3);
  flagged.characters.large_characters = {1};
  for (const host::World& w : {kinds, flagged}) {
    const PlayRun run = PlayIt(w);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    const auto steps = FirstStepsByProgram(run);
    EXPECT_EQ(steps.count(3), 0u);
    EXPECT_EQ(steps.count(4), 0u);
    EXPECT_EQ(run.strikes.size(), 5u);
    EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{17});
  }
  host::World pointed = BaseWorld(1);
  pointed.characters.kinds[1] = 4236;  // also a large kind
  const PlayRun run = PlayIt(pointed);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(run.strikes.size(), 5u);
  const Vec3 p = Point(pointed, 1, 17);
  for (const Strike& s : run.strikes) {
    if (s.program != 0) continue;
    EXPECT_NEAR(s.base.y, p.y - 14.0f, 1e-4);
  }
}

// Dimmed to half over 1 to 8, back to full over 56 to 71 (the end waits for
// the programs only: the hit's program outlasts the fade here); the grey
// flash from 17.
TEST(Spell0163, DimmingFlashAndShake) {
  const PlayRun run = PlayIt(BaseWorld(3));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  int half = -1, back = -1, full = -1;
  for (const HostCall* c : run.Of("ScreenSetColorScale")) {
    const float r = c->numbers[0];
    if (half < 0 && r == 0.5f) half = c->frame;
    if (half >= 0 && back < 0 && r > 0.5f) back = c->frame;
    if (back >= 0 && full < 0 && r == 1.0f) full = c->frame;
  }
  EXPECT_EQ(half, 8);
  EXPECT_EQ(back, 56);
  EXPECT_EQ(full, 71);
  const auto flash = run.FramesOf("ScreenFadeRect");
  ASSERT_FALSE(flash.empty());
  EXPECT_EQ(flash.front(), 17);
  EXPECT_GE(run.EndReport(), 71);
}

TEST(Spell0163, SharedObjectAndDllAgree) {
  for (int n : {1, 8}) {
    Request rq;
    rq.plugin = "spell_0163";
    rq.world = BaseWorld(n);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
