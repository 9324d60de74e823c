// Effect 0171 played through the test host: one hit of the host's hit list
// every 30 frames (the action toward the hit character, the motion, the
// launch of the projectile and the programs at both ends), the impact's
// delay by the projectile's way, the second list for the last hit only, the
// end once the list and the programs are done, an empty hit list, and the
// same calls from both builds. Frames count from the set-up frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

PlayRun PlayIt(const host::World& w) { return Play("spell_0171", w); }

std::vector<int> Every30(int first, int n) {
  std::vector<int> out;
  for (int j = 0; j < n; ++j) out.push_back(first + 30 * j);
  return out;
}

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, OneHitEveryThirtyFrames) {
  const int n = GetParam();
  const host::World w = BaseWorld(n);
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0171");

  EXPECT_EQ(run.FramesOf("CharacterActToward"), Every30(1, n));
  const auto acts = run.Of("CharacterActToward");
  for (int j = 0; j < n; ++j) EXPECT_EQ(acts[j]->Text(), "CharacterActToward[0,2,0," + std::to_string(j + 1) + ",2,11]");

  // Motion 178 on F + 15 for every hit, 179 only after the last.
  std::vector<int> m178, m179;
  for (const HostCall* c : run.Of("CharacterStartMotion")) {
    if (c->words[1] == 178) m178.push_back(c->frame);
    if (c->words[1] == 179) m179.push_back(c->frame);
  }
  EXPECT_EQ(m178, Every30(16, n));
  EXPECT_EQ(m179, std::vector<int>{16 + 30 * (n - 1) + 30});

  // Launches on F + 29: the projectile (program 0) and the caster's program
  // (2); the impact (1) on its target, each target hit once.
  std::map<int, std::vector<int>> starts;
  for (const Strike& s : run.strikes) starts[s.program].push_back(s.first_step);
  EXPECT_EQ(starts[0], Every30(30, n));
  EXPECT_EQ(starts[2], Every30(30, n));
  ASSERT_EQ(starts[1].size(), static_cast<size_t>(n));
  const auto hits = run.HitsPerTarget();
  EXPECT_EQ(hits.size(), static_cast<size_t>(n));
  for (const auto& [character, k] : hits) EXPECT_EQ(k, 1) << character;
  std::vector<int> hit_frames = run.FramesOf("BattleHit");
  for (int j = 0; j < n; ++j) EXPECT_GE(hit_frames[j], 30 + 30 * j);
  EXPECT_GT(run.EndReport(), 30 * n);
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

// The impact waits n = trunc(d / 6) frames, less one when above 1, d the
// projectile's way from its start (17 in front of the caster, 11 lower) to
// the target's middle. With the caster at the origin the start is
// (17, -19, 0) and the target's middle 10 above its feet.
TEST(Spell0171, ImpactDelayByTheWay) {
  struct Case {
    float x, y;  // the target's feet
    int n;
  } cases[] = {{116.594f, 0.0f, 15},  // d = 100
               {23.0f, -9.0f, 1},     // d = 6
               {30.0f, -9.0f, 1},     // d = 13
               {20.0f, -9.0f, 0}};    // d = 3
  for (const Case& c : cases) {
    host::World w = BaseWorld(1);
    w.characters.positions[0] = host::Place{0.0f, 0.0f, 0.0f};
    w.characters.yaws[0] = 0.0f;
    w.characters.positions[1] = host::Place{c.x, c.y, 0.0f};
    const PlayRun run = PlayIt(w);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    ASSERT_EQ(run.FramesOf("BattleHit").size(), 1u);
    // The impact starts on the launch frame + n (the launch is on 30).
    EXPECT_EQ(run.FramesOf("BattleHit")[0], 30 + c.n) << c.x;
  }
}

// With drawn sprites every ribbon and spark primitive is released by the
// end (the host's end check), the ribbons from the last hit's launch on.
TEST(Spell0171, DrawnRibbonsAndSparksReleased) {
  host::World w = BaseWorld(3);
  w.particles.handle_sprite_frames = 2;
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_FALSE(run.Of("PrimCacheDraw").empty());
  EXPECT_GE(run.FramesOf("PrimCacheRelease").front(), 91);
}

TEST(Spell0171, EmptyHitListEndsAtOnce) {
  const PlayRun run = PlayIt(BaseWorld(0));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.Of("CharacterActToward").empty());
  EXPECT_TRUE(run.strikes.empty());
  EXPECT_LE(run.EndReport(), 6);
}

TEST(Spell0171, SharedObjectAndDllAgree) {
  for (int n : {1, 3}) {
    Request rq;
    rq.plugin = "spell_0171";
    rq.world = BaseWorld(n);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
