// Effect 0299 played through the test host: every target's program and hit
// timed by its distance on the ground from the caster, the caster's program,
// the scene tint and the effect level and their way back, the end after the
// caster's motions, and the same calls from both builds. Frames count from
// the set-up frame.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

PlayRun PlayIt(const host::World& w) { return Play("spell_0299", w); }

int HitFrame(const host::World& w, int character) {
  const Vec3 c = Position(w, 0), t = Position(w, character);
  const float dx = c.x - t.x, dz = c.z - t.z;
  return static_cast<int>(std::sqrt(dx * dx + dz * dz) * 0.8f) + 1;
}

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, EachTargetHitByItsDistance) {
  const int targets = GetParam();
  const host::World w = BaseWorld(targets);
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0299");

  EXPECT_EQ(run.HitsPerTarget().size(), static_cast<size_t>(targets));
  for (const auto& [character, hits] : run.HitsPerTarget()) EXPECT_EQ(hits, 1) << character;
  std::map<int, int> hit_frames;
  for (const HostCall* h : run.Of("BattleHit")) hit_frames[static_cast<int32_t>(h->words[1])] = h->frame;
  for (int t = 1; t <= targets; ++t) EXPECT_EQ(hit_frames[t], HitFrame(w, t)) << t;

  ASSERT_EQ(run.strikes.size(), static_cast<size_t>(targets) + 1);
  EXPECT_EQ(run.strikes[0].program, 1);
  EXPECT_EQ(run.strikes[0].first_step, 28);
  EXPECT_NEAR(run.strikes[0].base.y, HeightY(w, 0) - 8.0f, 1e-4);
  for (int t = 1; t <= targets; ++t) {
    const Strike& s = run.strikes[t];
    EXPECT_EQ(s.program, 0);
    EXPECT_EQ(s.first_step, HitFrame(w, t));
    EXPECT_NEAR(s.base.y, Point(w, t, 6).y, 1e-4);
    // Turned toward the caster.
    const Vec3 c = Position(w, 0), p = Position(w, t);
    EXPECT_NEAR(s.facing, WrapAngle(4.71238899f - std::atan2(c.z - p.z, c.x - p.x)), 1e-4);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

// A target on the caster's spot on the ground (at any height) is hit on the
// first frame.
TEST(Spell0299, TargetAtTheCasterHitFirst) {
  host::World w = BaseWorld(2);
  w.characters.positions[1] = host::Place{-30.0f, -25.0f, -40.0f};
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(run.FramesOf("BattleHit").front(), 1);
}

// The tint reaches (0.65, 0.65, 0.5) on 30 and full again on 126; the level
// 80 on 31 and 0 on 127.
TEST(Spell0299, TintAndLevel) {
  const PlayRun run = PlayIt(BaseWorld(3));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  int tinted = -1, back = -1;
  for (const HostCall* c : run.Of("ScreenSetColorScale")) {
    if (tinted < 0 && c->numbers[0] == 0.65f && c->numbers[2] == 0.5f) tinted = c->frame;
    if (tinted >= 0 && back < 0 && c->frame > tinted + 1 && c->numbers[0] == 1.0f && c->numbers[2] == 1.0f)
      back = c->frame;
  }
  EXPECT_EQ(tinted, 30);
  EXPECT_EQ(back, 126);
  int up = -1, down = -1;
  for (const HostCall* c : run.Of("EffectScalarSet")) {
    if (up < 0 && c->words[0] == 80) up = c->frame;
    if (up >= 0 && down < 0 && c->frame > up + 1 && c->words[0] == 0) down = c->frame;
  }
  EXPECT_EQ(up, 31);
  EXPECT_EQ(down, 127);
}

TEST(Spell0299, SharedObjectAndDllAgree) {
  for (int n : {1, 8}) {
    Request rq;
    rq.plugin = "spell_0299";
    rq.world = BaseWorld(n);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
