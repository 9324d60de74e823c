// Effect 0655 played through the test host, for casters of each kind of row
// (with a launch delay, without one, and past the table): the bolt's launch
// from the caster's bone, its 19 frames of sprites and its release, the hit
// on all targets when it arrives, the end after the caster's motion, and the
// same calls from both builds. Frames count from the set-up frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

// Caster `caster`, targets 8 onwards (so that no target is the caster).
host::World CasterWorld(int caster, int targets) {
  host::World w = BaseWorld(0);
  w.battle.caster = caster;
  for (int i = 0; i < targets; ++i) w.battle.targets.push_back(8 + i);
  return w;
}

PlayRun PlayIt(const host::World& w) { return Play("spell_0655", w); }

struct Row {
  const char* name;
  int caster;
  int launch;  // the frame the bolt leaves the bone
  int delay;   // the row's launch delay
  int bone;
};

class Casters : public ::testing::TestWithParam<std::tuple<Row, int>> {};

TEST_P(Casters, BoltAndHit) {
  const auto [row, targets] = GetParam();
  const PlayRun run = PlayIt(CasterWorld(row.caster, targets));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0655");

  const auto bones = run.Of("ActorGetBonePosition");
  ASSERT_EQ(bones.size(), 1u);
  EXPECT_EQ(bones[0]->frame, row.launch);
  EXPECT_EQ(static_cast<int32_t>(bones[0]->words[1]), row.bone);

  // One hit, on all targets, when the bolt arrives.
  ASSERT_EQ(run.Of("BattleHit").size(), 1u);
  EXPECT_EQ(run.Of("BattleHit")[0]->Text(), "BattleHit[" + std::to_string(row.caster) + ",-5,0]");
  EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{row.delay + 20});

  // The bolt's program from its launch, released after 20 positions; the
  // hit's program at the targets' centre.
  ASSERT_EQ(run.strikes.size(), 2u);
  EXPECT_EQ(run.strikes[0].program, 0);
  EXPECT_EQ(run.strikes[0].first_step, row.launch);
  EXPECT_EQ(run.strikes[0].release, row.launch + 19);
  EXPECT_EQ(run.strikes[1].program, 1);
  EXPECT_EQ(run.strikes[1].first_step, row.delay + 20);

  // Four sprites (three random speeds each) on the 19 frames before the
  // release.
  std::map<int, int> per_frame;
  for (const HostCall* c : run.Of("RandomFloat")) per_frame[c->frame] += 1;
  std::map<int, int> want;
  for (int f = row.launch; f < row.launch + 19; ++f) want[f] = 12;
  EXPECT_EQ(per_frame, want);
}

// Casters 1, 2, 3 and 5 have no launch delay: their bolt leaves on the first
// frame; casters past 6 take row 0.
INSTANTIATE_TEST_SUITE_P(Rows, Casters,
                         ::testing::Combine(::testing::Values(Row{"caster0", 0, 44, 44, 43}, Row{"caster4", 4, 30, 30, 77},
                                                              Row{"caster6", 6, 25, 25, 47}, Row{"caster1", 1, 1, 0, 17},
                                                              Row{"caster5", 5, 1, 0, 89}, Row{"caster7", 7, 44, 44, 43}),
                                            ::testing::Values(1, 3, 8, 32)),
                         CaseAndTargetsName{});

// The bolt flies from the bone (t = 0) to the targets' centre (t = 1) in 20
// positions, 0.05 apart.
TEST(Spell0655, ArcToTheCentre) {
  const host::World w = CasterWorld(4, 3);
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  const auto bones = run.Of("ActorGetBonePosition");
  ASSERT_EQ(bones.size(), 1u);
  const std::vector<float>& start = bones[0]->vectors[3];
  const Vec3 centre = run.strikes[1].base;
  std::vector<const HostCall*> lerps;
  for (const HostCall* c : run.Of("VecLerp")) lerps.push_back(c);
  ASSERT_EQ(lerps.size(), 20u);
  // On its 11th position (t = 0.5) the host blends centre and bone halfway.
  EXPECT_NEAR(lerps[10]->numbers[3], 0.5f, 1e-5);
  EXPECT_NEAR(lerps[10]->vectors[1][0], centre.x, 1e-4);
  EXPECT_NEAR(lerps[10]->vectors[2][0], start[0], 1e-4);
}

TEST(Spell0655, SharedObjectAndDllAgree) {
  for (int caster : {0, 1}) {
    Request rq;
    rq.plugin = "spell_0655";
    rq.world = CasterWorld(caster, 3);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
