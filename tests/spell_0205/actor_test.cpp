// Effect 0205's extra actor set up in process: it takes the second target's
// entry of the battle context (character 32), the count grows by one but
// never past the 32 the context holds, and the actor is placed, scaled,
// turned and given its model-mode list.
#include <cmath>
#include <vector>

#include "effects/spell_0205/spell.h"
#include "frame/fmath.h"
#include "fxlib/command_list.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

struct ContextCase {
  int targets;
  int count_after;
};
void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.targets << " targets"; }
class ExtraActor : public FxTest, public ::testing::WithParamInterface<ContextCase> {};

TEST_P(ExtraActor, TakesTheSecondEntryAndKeepsTheCountInTheContext) {
  const ContextCase& c = GetParam();
  host::World w;
  w.battle.caster = 0;
  w.battle.targets.clear();
  for (int t = 1; t <= c.targets; ++t) w.battle.targets.push_back(t);
  w.characters.positions[1] = {30.0f, -4.0f, 70.0f};
  w.characters.yaws[1] = 0.5f;
  Bind(w);
  BattleContextSetup(w.effect.handle);
  Host::ExtraResourceLoadPart(kSpell0205Resource, 1);
  Spell0205ActorSetup();

  void* actor = Spell0205Actor();
  ASSERT_NE(actor, nullptr);
  EXPECT_EQ(Battle.targetCount, c.count_after);
  EXPECT_EQ(Battle.targetIndices[0], 1);
  EXPECT_EQ(Battle.targetIndices[1], 32) << "the second entry is the extra actor";
  for (int i = 2; i < c.targets; ++i) EXPECT_EQ(Battle.targetIndices[i], i + 1) << i;
  EXPECT_EQ(Battle.actorObjects[32], actor);
  EXPECT_EQ(BattleContextActorObject(1), actor);

  // 20 above the first target, starting 50 higher; turned to face it.
  const Spell0205WorkRecord& r = Spell0205Work;
  EXPECT_EQ(r.base.x, 30.0f);
  EXPECT_EQ(r.base.y, -24.0f);
  EXPECT_EQ(r.base.z, 70.0f);
  EXPECT_EQ(r.base.w, 1.0f);
  EXPECT_EQ(r.position.y, -74.0f);
  float facing = kThreeHalfPi - 0.5f + kPi;
  if (facing > kPi) facing -= 2.0f * kPi;
  EXPECT_NEAR(r.rotation.y, facing, 1e-6);
  // The host's scale (1000 x 0.001 x 1) turned about y by the facing.
  EXPECT_NEAR(r.matrix.m[0], std::cos(facing), 1e-6);
  EXPECT_NEAR(r.matrix.m[2], -std::sin(facing), 1e-6);
  EXPECT_NEAR(r.matrix.m[5], 1.0f, 1e-6);
  EXPECT_EQ(host().CountCalls("ActorAttachMatrix"), 1);

  EXPECT_EQ(GlobalCommandList.mode, kCmdActorSet1);
  EXPECT_EQ(GlobalCommandList.object, actor);
  EXPECT_EQ(GlobalCommandList.ended, 0);
  EXPECT_TRUE(host().Findings().empty()) << host().Findings().front();
}

INSTANTIATE_TEST_SUITE_P(Counts, ExtraActor,
                         ::testing::Values(ContextCase{.targets = 1, .count_after = 2},
                                           ContextCase{.targets = 2, .count_after = 3},
                                           ContextCase{.targets = 3, .count_after = 4},
                                           ContextCase{.targets = 31, .count_after = 32},
                                           ContextCase{.targets = 32, .count_after = 32}));

}  // namespace
}  // namespace fxtest
