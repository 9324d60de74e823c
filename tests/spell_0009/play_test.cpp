// Effect 0009 played through the test host: the target's hit on the first
// frame and the caster's on 19, the flashes at both ends, the head's path and
// the four orbiting satellites on every flight frame, the flight task gone by
// frame 27, the satellites' and trails' cached primitives released at the
// end, and the same calls from both builds. Frames count from the set-up
// frame. (The host's package sprites have no frames, so nothing is drawn.)
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

PlayRun PlayIt(const host::World& w) { return Play("spell_0009", w); }

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, FlightFromTheTargetToTheCaster) {
  const int targets = GetParam();
  const host::World w = BaseWorld(targets);
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 1, false}, "spell_0009");

  std::vector<std::string> hits;
  for (const HostCall* h : run.Of("BattleHit")) hits.push_back(h->Text());
  EXPECT_EQ(hits, (std::vector<std::string>{"BattleHit[0,1,0]", "BattleHit[0,0,0]"}));
  EXPECT_EQ(run.FramesOf("BattleHit"), (std::vector<int>{1, 19}));

  ASSERT_EQ(run.strikes.size(), 2u);
  EXPECT_EQ(run.strikes[0].program, 1);
  EXPECT_EQ(run.strikes[0].first_step, 1);
  EXPECT_EQ(run.strikes[1].program, 0);
  EXPECT_EQ(run.strikes[1].first_step, 19);
  // The caster's flash sits on its point 17, 3 up.
  const Vec3 c = Point(w, 0, 17);
  EXPECT_NEAR(run.strikes[1].base.x, c.x, 1e-4);
  EXPECT_NEAR(run.strikes[1].base.y, c.y - 3.0f, 1e-4);
  EXPECT_NEAR(run.strikes[1].base.z, c.z, 1e-4);

  // The flight task runs on 1 to 27 (two blends a frame) and ends on 27,
  // once the trails have halved to nothing.
  const std::vector<int> blends = run.FramesOf("VecLerp");
  ASSERT_FALSE(blends.empty());
  EXPECT_EQ(blends.front(), 1);
  EXPECT_EQ(blends.back(), 27);
  EXPECT_EQ(blends.size(), 2u * 27u);
  // At the end watch's first frame without a live program: each satellite's
  // sprite and its 70 beads released, under the lock.
  const auto releases = run.Of("PrimCacheRelease");
  ASSERT_EQ(releases.size(), 4u * 71u);
  for (const HostCall* r : releases) {
    EXPECT_EQ(r->frame, releases.front()->frame);
    EXPECT_EQ(r->lock, 1);
  }
  EXPECT_GT(releases.front()->frame, 19);
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

// The flight's frames: the head's point at u = 0.95 down to 0.05, once each
// (two blends a frame: the head and its point a frame before), none at u = 0
// while flying.
TEST(Spell0009, HeadPathAndOrbit) {
  const PlayRun run = PlayIt(BaseWorld(1));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  std::map<int, std::vector<float>> blends;
  for (const HostCall* c : run.Of("VecLerp")) blends[c->frame].push_back(c->numbers[3]);
  for (int f = 1; f <= 19; ++f) {
    ASSERT_EQ(blends[f].size(), 2u) << f;
    EXPECT_NEAR(blends[f][0], (20 - f) / 20.0f, 1e-6) << f;
    EXPECT_NEAR(blends[f][1], (21 - f) / 20.0f, 1e-6) << f;
  }
  // The four satellites a quarter turn apart, each turning a twentieth of a
  // half turn a frame.
  std::map<int, std::vector<float>> turns;
  for (const HostCall* c : run.Of("MatRotateZ")) turns[c->frame].push_back(c->numbers[2]);
  const float quarter = 1.5707964f;
  for (int f = 1; f <= 19; ++f) {
    for (int k = 0; k < 4; ++k) {
      const float want = k * quarter + f * 0.157079637f;
      bool seen = false;
      for (float a : turns[f]) seen = seen || std::fabs(std::remainder(a - want, 6.2831853f)) < 1e-4f;
      EXPECT_TRUE(seen) << f << " " << k;
    }
  }
}

TEST(Spell0009, SharedObjectAndDllAgree) {
  for (int n : {1, 8}) {
    Request rq;
    rq.plugin = "spell_0009";
    rq.world = BaseWorld(n);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
