// Effect 0417 played through the test host: the caster's program and the
// spark stream from the 30th frame, one impact and one hit per target once
// the sparks can have crossed to the farthest target, the return fade after
// that travel, the spark keys released at the end, and the same calls from
// both builds. Frames count from the set-up frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

host::World SparkWorld(int targets) {
  host::World w = BaseWorld(targets);
  w.particles.handle_sprite_frames = 3;  // the second and third kinds of spark draw
  return w;
}

PlayRun PlayIt(const host::World& w) { return Play("spell_0417", w); }

// Frames the sparks take to the farthest target: its distance over 6.
int Travel(const host::World& w) {
  const Vec3 c = Position(w, w.battle.caster);
  double far = 0.0;
  for (int t : w.battle.targets) {
    const Vec3 p = Position(w, t);
    far = std::max(far, std::sqrt(double(p.x - c.x) * (p.x - c.x) + double(p.y - c.y) * (p.y - c.y) +
                                  double(p.z - c.z) * (p.z - c.z)));
  }
  return static_cast<int>(static_cast<float>(far) / 6.0f);
}

// The frames on which the screen colour scale rises again after the dimming.
std::vector<int> ReturnFrames(const PlayRun& run) {
  std::vector<int> frames;
  float last = 1.0f;
  for (const HostCall* c : run.Of("ScreenSetColorScale")) {
    const float v = c->floats.empty() ? c->numbers.at(0) : c->floats[0];
    if (v > last && run.EndReport() > c->frame) frames.push_back(c->frame);
    last = v;
  }
  return frames;
}

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, StreamsSparksAndHitsEveryTarget) {
  const int n = GetParam();
  const host::World w = SparkWorld(n);
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0417");
  const int k = Travel(w);

  ASSERT_EQ(run.strikes.size(), static_cast<size_t>(n + 1));
  EXPECT_EQ(run.strikes[0].program, 0);
  EXPECT_EQ(run.strikes[0].first_step, 30);
  EXPECT_EQ(run.strikes[0].offset.z, -0.5f);
  EXPECT_EQ(run.FramesOf("ResourceItemInstall"), std::vector<int>{30});

  // One impact per target, k + 73 + rand() % 10 frames of delay, its first
  // step hitting that target.
  std::map<int32_t, int> hit_frame;
  for (const HostCall* h : run.Of("BattleHit")) {
    EXPECT_EQ(h->words[0], 0u);
    hit_frame[static_cast<int32_t>(h->words[1])] = h->frame;
  }
  const std::map<int32_t, int> hits = run.HitsPerTarget();
  ASSERT_EQ(hits.size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const Strike& s = run.strikes[i + 1];
    EXPECT_EQ(s.program, 1);
    EXPECT_EQ(s.user, w.battle.targets[i]);
    EXPECT_GE(s.first_step, k + 74) << i;
    EXPECT_LE(s.first_step, k + 83) << i;
    EXPECT_EQ(hits.at(w.battle.targets[i]), 1);
    EXPECT_EQ(hit_frame.at(w.battle.targets[i]), s.first_step);
  }

  // 89 emissions of 5 sparks, each with its roll: 445 sparks, the pool of
  // 512 never full, so they take the indices 0 to 444.
  int rolls = 0;
  for (const HostCall* c : run.Of("RandomFloatScaled"))
    if (c->numbers.at(0) == 3.14159265f) ++rolls;
  EXPECT_EQ(rolls, 445);
  const auto releases = run.Of("PrimCacheRelease");
  ASSERT_EQ(releases.size(), 3u * 512u);
  std::set<uint32_t> drawn;
  for (const HostCall* c : run.Of("PrimCacheMakeKey"))
    if (c->frame < releases.front()->frame) drawn.insert(c->words.at(1));
  ASSERT_FALSE(drawn.empty());
  EXPECT_LE(*drawn.rbegin(), 444u);

  // The return fade rises over 32 frames after k + 117 frames of delay.
  const std::vector<int> back = ReturnFrames(run);
  ASSERT_EQ(back.size(), 32u);
  EXPECT_EQ(back.front(), k + 118);
  EXPECT_GE(run.EndReport(), back.back() + 3);
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

TEST(Spell0417, WithoutTargetsTheFadeReturnsAfter117) {
  const PlayRun run = PlayIt(SparkWorld(0));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(run.strikes.size(), 1u);
  EXPECT_TRUE(run.Of("BattleHit").empty());
  const std::vector<int> back = ReturnFrames(run);
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back.front(), 118);
}

TEST(Spell0417, SharedObjectAndDllAgree) {
  for (int n : {1, 8}) {
    Request rq;
    rq.plugin = "spell_0417";
    rq.world = SparkWorld(n);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
