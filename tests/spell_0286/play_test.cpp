// Effect 0286 played through the test host: the three objects shown on
// their frames, the hit on all targets in the frame the main object
// arrives, the side objects' landings with their splash programs only
// inside the floor's box, and the same calls from both builds. Frames count
// from the set-up frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

PlayRun PlayIt(const host::World& w) { return Play("spell_0286", w); }

// The frame on which an object shown on `shown` at `from`, moving 10 units a
// frame from the next frame on, arrives at `to`: its first step that would
// end within 10 units of it.
int ArrivalFrame(int shown, Vec3 from, Vec3 to) {
  const double d = std::sqrt(double(to.x - from.x) * (to.x - from.x) + double(to.y - from.y) * (to.y - from.y) +
                             double(to.z - from.z) * (to.z - from.z));
  int k = 1;
  while (d - 10.0 * k > 10.0) ++k;
  return shown + k;
}

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, FliesTheObjectsAndHitsOnArrival) {
  const int n = GetParam();
  const host::World w = BaseWorld(n);
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0286");

  // The launch programs show the objects on 5, 7 and 9; the positional
  // sound starts with the first.
  ASSERT_GE(run.strikes.size(), 4u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(run.strikes[k].program, 0);
    EXPECT_EQ(run.strikes[k].first_step, 5 + 2 * k);
  }
  EXPECT_EQ(run.FramesOf("SoundPlayAt"), std::vector<int>{5});
  const auto motions = run.Of("CharacterStartMotion");
  ASSERT_EQ(motions.size(), 1u);
  EXPECT_EQ(motions[0]->Text(), "CharacterStartMotion[0,178]");

  // The main object flies from its launch point to the first target's
  // middle and hits all targets there.
  Vec3 to = Position(w, 1);
  to.y = Point(w, 1, 6).y;
  const int arrival = ArrivalFrame(5, run.strikes[0].base, to);
  std::vector<std::string> hits;
  for (const HostCall* h : run.Of("BattleHit")) hits.push_back(h->Text());
  EXPECT_EQ(hits, std::vector<std::string>{"BattleHit[0,-5,0]"});
  EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{arrival});
  const Strike& hit = run.strikes[3];
  EXPECT_EQ(hit.program, 1);
  EXPECT_EQ(hit.first_step, arrival);
  EXPECT_NEAR(hit.base.x, to.x, 1e-4);
  EXPECT_NEAR(hit.base.y, to.y, 1e-4);
  EXPECT_NEAR(hit.base.z, to.z, 1e-4);
  // The side objects end above the floor here: no landing.
  EXPECT_EQ(run.strikes.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

// With the side objects' destinations below the floor (y grows downward)
// they land where they cross it, with a splash program there, but only
// inside the box -55 < x < 55, z > -91; a landed object arrives on its next
// step and the effect ends.
TEST(Spell0286, LandsOnlyInsideTheBox) {
  struct Case {
    const char* name;
    host::Place target;
    int splashes;
  } cases[] = {{"inside", {10.0f, -2.0f, 21.0f}, 2}, {"beyond x = 55", {150.0f, -2.0f, 21.0f}, 0}};
  for (const Case& c : cases) {
    host::World w = BaseWorld(3);
    w.characters.positions[1] = c.target;
    w.characters.height_y[1] = 5.0f;
    const PlayRun run = PlayIt(w);
    ASSERT_EQ(run.result.status, host::kEnded) << c.name << ": " << run.result.message;
    int splashes = 0;
    for (const Strike& s : run.strikes) {
      if (s.program != 2) continue;
      ++splashes;
      EXPECT_EQ(s.base.y, 0.0f) << c.name;
      EXPECT_GT(s.base.x, -55.0f) << c.name;
      EXPECT_LT(s.base.x, 55.0f) << c.name;
      EXPECT_GT(s.base.z, -91.0f) << c.name;
      EXPECT_GE(s.first_step, 10) << c.name;
    }
    EXPECT_EQ(splashes, c.splashes) << c.name;
    EXPECT_EQ(run.Of("BattleHit").size(), 1u) << c.name;
  }
}

TEST(Spell0286, WithoutTargetsOnlyTheMotion) {
  const PlayRun run = PlayIt(BaseWorld(0));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.strikes.empty());
  EXPECT_EQ(run.FramesOf("CharacterStartMotion"), std::vector<int>{1});
}

TEST(Spell0286, SharedObjectAndDllAgree) {
  for (int n : {1, 8}) {
    Request rq;
    rq.plugin = "spell_0286";
    rq.world = BaseWorld(n);
    rq.world.characters.height_y[1] = 5.0f;
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
