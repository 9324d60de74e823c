// Effect 0377 played through the test host: the caster's program and its
// 27 emissions of sparks, every target's column of sparks and its program
// with the hit between 164 and 173, the end once the last spark has died,
// and the same calls from both builds. Frames count from the set-up frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

PlayRun PlayIt(const host::World& w) { return Play("spell_0377", w); }

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, SparksAndHits) {
  const int targets = GetParam();
  const host::World w = BaseWorld(targets);
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0377");

  EXPECT_EQ(run.HitsPerTarget().size(), static_cast<size_t>(targets));
  for (const auto& [character, hits] : run.HitsPerTarget()) EXPECT_EQ(hits, 1) << character;
  for (int f : run.FramesOf("BattleHit")) {
    EXPECT_GE(f, 164);
    EXPECT_LE(f, 173);
  }
  ASSERT_EQ(run.strikes.size(), static_cast<size_t>(targets) + 1);
  EXPECT_EQ(run.strikes[0].program, 0);
  EXPECT_EQ(run.strikes[0].first_step, 24);
  EXPECT_NEAR(run.strikes[0].base.y, Position(w, 0).y - 8.0f, 1e-4);
  std::map<int32_t, int> hit_frames;
  for (const HostCall* h : run.Of("BattleHit")) hit_frames[static_cast<int32_t>(h->words[1])] = h->frame;
  for (int t = 1; t <= targets; ++t) {
    const Strike& s = run.strikes[t];
    EXPECT_EQ(s.program, 1);
    EXPECT_EQ(s.user, t);
    EXPECT_EQ(s.first_step, hit_frames[t]) << t;
    EXPECT_NEAR(s.base.y, Point(w, t, 6).y, 1e-4);
  }

  // 4 sparks on each of 27 frames from 24, then one a frame over every
  // target on 104 to 132 (each spark draws one upward speed). With 32
  // targets the 512 records run out: sparks that find none are left out.
  std::map<int, int> per_frame;
  for (const HostCall* c : run.Of("RandomFloatUpTo")) per_frame[c->frame] += 1;
  std::map<int, int> want;
  for (int f = 24; f <= 50; ++f) want[f] = 4;
  for (int f = 104; f <= 132; ++f) want[f] = targets;
  if (27 * 4 + 29 * targets <= 512) {
    EXPECT_EQ(per_frame, want);
  } else {
    int total = 0;
    for (const auto& [f, k] : per_frame) {
      EXPECT_TRUE(want.count(f) != 0 && k <= want[f]) << f;
      total += k;
    }
    EXPECT_EQ(per_frame[104], targets);
    EXPECT_LE(total, 512 + 27 * 4);
    EXPECT_GT(total, 400);
  }
  // The end after the last spark's 80 frames.
  EXPECT_GT(run.EndReport(), 132 + 80);
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

TEST(Spell0377, SharedObjectAndDllAgree) {
  for (int n : {1, 8}) {
    Request rq;
    rq.plugin = "spell_0377";
    rq.world = BaseWorld(n);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
