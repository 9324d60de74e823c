// Effect 0067 played through the test host for casters of each kind of row
// (with a strike lead, without one, without timing entries, past the table),
// with and without the host's carried-away mark on the first target: the run
// to the target and the strike 7 frames before it ends, the program at the
// caster's bone, the hit on all targets after the row's delays, the
// carried-away path of 59 steps with its fade and its hit, the end, and the
// same calls from both builds. Frames count from the set-up frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

// Caster `caster` at (-30, 0, -40), targets 8 onwards (so that no target is
// the caster).
host::World CasterWorld(int caster, int targets, bool carried) {
  host::World w = BaseWorld(0);
  w.battle.caster = caster;
  w.characters.positions[caster] = host::Place{-30.0f, 0.0f, -40.0f};
  for (int i = 0; i < targets; ++i) w.battle.targets.push_back(8 + i);
  if (carried) w.battle.hit_flags[8] = 0x100;
  return w;
}

PlayRun PlayIt(const host::World& w) { return Play("spell_0067", w); }

std::vector<int> FramesFor(const PlayRun& run, std::string_view routine, uint32_t character) {
  std::vector<int> out;
  for (const HostCall* c : run.Of(routine))
    if (c->words[0] == character) out.push_back(c->frame);
  return out;
}

struct Row {
  const char* name;
  int caster;
  int lead;
  int wait;  // frames from the strike to the hit (or the path's start)
  int bone;
};

class Strikes : public ::testing::TestWithParam<std::tuple<Row, bool, int>> {};

TEST_P(Strikes, RunStrikeAndHit) {
  const auto [row, carried, targets] = GetParam();
  const PlayRun run = PlayIt(CasterWorld(row.caster, targets, carried));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0067");

  // The run after the lead, the strike motion 7 frames before it ends.
  const std::vector<int> moves = FramesFor(run, "CharacterSetPosition", static_cast<uint32_t>(row.caster));
  ASSERT_GT(moves.size(), 8u);
  EXPECT_EQ(moves.front(), row.lead + 1);
  int strike = -1;
  for (const HostCall* c : run.Of("CharacterStartMotion"))
    if (c->words[0] == static_cast<uint32_t>(row.caster) && c->words[1] == 168) strike = c->frame;
  EXPECT_EQ(strike, moves.back() - 7);

  // The program at the caster's bone.
  ASSERT_FALSE(run.strikes.empty());
  EXPECT_EQ(run.strikes[0].program, 0);
  const auto bones = run.Of("ActorGetBonePosition");
  ASSERT_EQ(bones.size(), 1u);
  EXPECT_EQ(static_cast<int32_t>(bones[0]->words[1]), row.bone);
  EXPECT_EQ(bones[0]->frame, run.strikes[0].first_step);

  // One hit on all targets, at once or at the end of the path.
  ASSERT_EQ(run.Of("BattleHit").size(), 1u);
  EXPECT_EQ(run.Of("BattleHit")[0]->Text(), "BattleHit[" + std::to_string(row.caster) + ",-5,0]");
  const int start = strike + row.wait;
  const std::vector<int> facings = FramesFor(run, "CharacterSetFacing", 8);
  if (!carried) {
    EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{start});
    EXPECT_TRUE(facings.empty());
    EXPECT_TRUE(run.Of("CharacterFade").empty());
    return;
  }
  // 59 steps along the path, turned along it, the fade on the 50th, the hit
  // on the 60th frame.
  ASSERT_EQ(facings.size(), 59u);
  const int first = facings.front();
  EXPECT_GE(first, start);
  EXPECT_LE(first, start + 1);
  EXPECT_EQ(facings.back(), first + 58);
  EXPECT_EQ(FramesFor(run, "CharacterSetPosition", 8).size(), 59u);
  EXPECT_EQ(run.FramesOf("CharacterFade"), std::vector<int>{first + 49});
  EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{first + 59});
}

// Casters 1, 2, 3 and 5 have no timing entries: the hit comes on the frame
// after the strike. A caster past the table takes row 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, Strikes,
    ::testing::Combine(::testing::Values(Row{"caster0", 0, 0, 176, 43}, Row{"caster4", 4, 12, 170, 77},
                                         Row{"caster6", 6, 10, 128, 47}, Row{"caster1", 1, 0, 1, 42},
                                         Row{"caster9", 9, 0, 176, 43}),
                       ::testing::Bool(), ::testing::Values(1, 3, 8, 32)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_carried_" : "_") +
             std::to_string(std::get<2>(info.param)) + "_targets";
    });

// The carried-away path: it starts at the target and ends 120 units away from
// it on the far side from the caster.
TEST(Spell0067, PathAwayFromTheCaster) {
  const host::World w = CasterWorld(1, 1, true);
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  std::vector<std::vector<float>> at;
  for (const HostCall* c : run.Of("CharacterSetPosition"))
    if (c->words[0] == 8) at.push_back(c->floats);
  ASSERT_EQ(at.size(), 59u);
  const Vec3 t = Position(w, 8), c = Position(w, 1);  // the caster
  auto dist = [](float ax, float az, float bx, float bz) { return std::hypot(ax - bx, az - bz); };
  EXPECT_NEAR(dist(at.back()[0], at.back()[2], t.x, t.z), 120.0f, 1.0f);
  EXPECT_GT(dist(at.back()[0], at.back()[2], c.x, c.z), dist(t.x, t.z, c.x, c.z) + 100.0f);
  for (const auto& p : at) EXPECT_EQ(p[1], t.y);
}

TEST(Spell0067, SharedObjectAndDllAgree) {
  for (bool carried : {false, true}) {
    Request rq;
    rq.plugin = "spell_0067";
    rq.world = CasterWorld(4, 3, carried);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
