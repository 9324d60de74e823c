// The battle context: set-up in both actor modes, positions and the
// character-or-object dispatch (shown, hidden and moved), more targets than a
// table holds, and the target utilities.
#include <algorithm>
#include <cmath>
#include <vector>

#include "frame/host_table.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

// Sets up the global Battle context from a simulated host and checks the helpers that read it:
// actor lookup, moving and showing actors, shuffling hits, placement, sides and hit events. Most
// tests describe a world, bind it and call BattleContextSetup, because the helpers work from
// Battle as that call left it. Positions and character indices are different things here: position
// -1 is the caster, positions from 0 up select a target, and the target list turns them into
// character indices.
class BattleTest : public FxTest {
 protected:
  // hits maps a character index, not a position, to its hit count. The caster is character 4
  // unless a test builds its own world.
  void Setup(std::vector<int> targets, std::map<int, int32_t> hits = {}) {
    host::World w;
    w.battle.caster = 4;
    w.battle.targets = std::move(targets);
    w.battle.hits = std::move(hits);
    Bind(w);
    BattleContextSetup(host().world().effect.handle);
  }
};

TEST_F(BattleTest, SetupFillsTheContextFromTheHost) {
  Setup({7, 2, 9}, {{7, 3}, {2, 1}, {9, 2}});
  EXPECT_EQ(Battle.caster, 4);
  EXPECT_EQ(Battle.targetCount, 3);
  // The list pointer refers to the context's own array, not to the host's memory.
  EXPECT_EQ(Battle.targetList, Battle.targetIndices);
  EXPECT_EQ(Battle.targetIndices[1], 2);
  // The entry after the last target holds the end marker.
  EXPECT_EQ(Battle.targetIndices[3], kNoTarget);
  EXPECT_EQ(Battle.hitTotal, 6);
  // Records follow target order: position 0 is character 7, which has 3 hits, and the total is 3 +
  // 1 + 2 = 6.
  EXPECT_EQ(Battle.hitRecords[0].hitCount, 3);
  EXPECT_EQ(Battle.effectHandle, host().world().effect.handle);
  EXPECT_EQ(BattleContextActorIndex(-1), 4);
  EXPECT_EQ(BattleContextActorIndex(2), 9);
  // Objects are kept by character index.
  EXPECT_EQ(Battle.actorObjects[9], BattleContextActorObject(2));
  EXPECT_NE(Battle.actorObjects[9], nullptr);
  EXPECT_EQ(BattleContextActorObject(-1), Battle.casterObject);
  auto flags = host().CallsTo("BattleGetHitFlags");
  ASSERT_EQ(flags.size(), 3u);
  EXPECT_EQ(flags[0]->Words().size(), 8u);
  EXPECT_EQ(flags[0]->Words()[3], 0u);
}

TEST_F(BattleTest, NoTargets) {
  Setup({});
  EXPECT_EQ(Battle.hitTotal, 0);
  EXPECT_EQ(Battle.targetIndices[0], kNoTarget);
  uint8_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(TargetOrderShuffle(out), 0);
  // With nothing to shuffle the output array is not written.
  EXPECT_EQ(out[0], 9);
  Vec4 c{};
  Mark();
  BattleTargetsCentre(&c);
  EXPECT_TRUE(CallsSinceMark().empty());
  EXPECT_EQ(c.x, 0.0f);
  EXPECT_EQ(c.w, 1.0f) << "the origin, not a division by zero";
}

TEST_F(BattleTest, ThirtyTwoTargetsAllKeepTheirHitData) {
  std::vector<int> t;
  std::map<int, int32_t> hits;
  for (int i = 0; i < 32; ++i) t.push_back(8 + i), hits[8 + i] = 1 + i % 3;
  Setup(t, hits);
  EXPECT_EQ(Battle.targetCount, 32);
  EXPECT_EQ(Battle.hitRecords[31].hitCount, 1 + 31 % 3);
  int sum = 0;
  // Ten groups of 1 + 2 + 3 make 60, and the last two targets add 1 and 2, so the total is 63.
  for (int i = 0; i < 32; ++i) sum += 1 + i % 3;
  EXPECT_EQ(Battle.hitTotal, sum);
  // Character indices 48 and up have no object entry; their positions give null.
  EXPECT_EQ(BattleContextActorIndex(31), 39);
  // Position 31 is character 39, still inside the object table.
  EXPECT_NE(BattleContextActorObject(31), nullptr);
}

TEST_F(BattleTest, HostCountAboveTheTableIsCut) {
  host::World w;
  w.battle.targets = {1, 2};
  Bind(w);
  // Static, so the lambda can return it without a capture and it stays valid after the lambda
  // returns.
  static uint8_t list[40];
  for (int i = 0; i < 40; ++i) list[i] = static_cast<uint8_t>(60 + i);
  host().Override<host::Routine::EffectGetTargets>([](const host::args::EffectGetTargets& a) {
    a.count.Put32(0, 40);
    return list;
  });
  BattleContextSetup(host().world().effect.handle);
  // The host reports 40 targets and the context keeps 32. The hit query must follow the cut count,
  // or it would write past the records.
  EXPECT_EQ(Battle.targetCount, 32);
  EXPECT_EQ(host().CountCalls("BattleGetHitCount"), 32);
  EXPECT_EQ(BattleContextActorObject(0), nullptr) << "character 60 is beyond the object table";
  EXPECT_EQ(BattleContextActorIndex(0), 60);
}

TEST_F(BattleTest, AlternateModeTakesAltActors) {
  Setup({5, 6});
  BattleContextSetupAlt();
  EXPECT_EQ(Battle.altActorMode, 1);
  // One for the caster and one for each of the two targets.
  EXPECT_EQ(host().CountCalls("CharacterGetActorAlt"), 3);
  // Both calls come from the first set-up, since the events were not cleared in between.
  EXPECT_EQ(host().CountCalls("BattleGetHitCount"), 2) << "no further host query for targets or hits";
  EXPECT_EQ(BattleUsesCharacterForm(0), 0);
}

struct DispatchCase {
  int alt;
  int character;
  int character_form;
};
class Dispatch : public BattleTest, public ::testing::WithParamInterface<DispatchCase> {};
TEST_P(Dispatch, CharacterFormOnlyInNormalModeBelow32) {
  Setup({GetParam().character});
  // Sets the mode directly, so the switch to alternate actors makes no host calls of its own.
  Battle.altActorMode = GetParam().alt;
  EXPECT_EQ(BattleUsesCharacterForm(0), GetParam().character_form);
  Mark();
  // The two forms have opposite senses: hiding means visible 0 for a character but hidden 1 for an
  // actor object.
  TargetsSetVisible(0);
  if (GetParam().character_form) {
    EXPECT_EQ(CallsSinceMark(), std::vector<std::string>{"CharacterSetVisible"});
    EXPECT_EQ(host().world().characters.visible[GetParam().character], 0);
  } else {
    EXPECT_EQ(CallsSinceMark(), std::vector<std::string>{"ActorSetHidden"});
    EXPECT_EQ(host().world().characters.hidden[GetParam().character], 1);
  }
}
// 31 and 32 sit on either side of the limit; the alternate mode rules out the character form
// whatever the index.
INSTANTIATE_TEST_SUITE_P(Cases, Dispatch,
                         ::testing::Values(DispatchCase{.alt = 0, .character = 5, .character_form = 1},
                                           DispatchCase{.alt = 0, .character = 31, .character_form = 1},
                                           DispatchCase{.alt = 0, .character = 32, .character_form = 0},
                                           DispatchCase{.alt = 1, .character = 5, .character_form = 0},
                                           DispatchCase{.alt = 1, .character = 40, .character_form = 0}));

// The caster moved in each of its three forms (MovedActorSetPosition), and
// any position by the form of the actor there (ActorMoveTo): with the
// targets 40 and 3, position 1 as a character and position 0 through its
// actor. The moved actor reads the new position back (XZ keeps the height
// the actor had).
struct MoveCase {
  const char* what;
  int caster;
  std::vector<int> targets = {1};
  int position = kCasterPosition;  // the caster: MovedActorSetPosition; a target: ActorMoveTo
  int alt;
  bool fixed_height;  // the host keeps the moved actor's height
  const char* call;
  host::Place after;
};
// GoogleTest finds this by its name and argument types and prints the case's description instead
// of its raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.what; }
class MovedActor : public BattleTest, public ::testing::WithParamInterface<MoveCase> {};
TEST_P(MovedActor, TakesTheFormOfItsPosition) {
  const MoveCase& c = GetParam();
  // A target position has to be turned into a character index first: with targets 40 and 3,
  // position 1 moves character 3.
  const int moved = c.position == kCasterPosition ? c.caster : c.targets[static_cast<size_t>(c.position)];
  host::World w;
  w.battle.caster = c.caster;
  w.battle.targets = c.targets;
  w.characters.positions[moved] = {5.0f, -7.0f, 9.0f};
  if (c.fixed_height) w.characters.fixed_height = {moved};
  Bind(w);
  BattleContextSetup(w.effect.handle);
  if (c.alt) BattleContextSetupAlt();
  Mark();
  const Vec4 to = {11.0f, -3.0f, 13.0f, 1.0f};
  if (c.position == kCasterPosition)
    MovedActorSetPosition(&to);
  else
    ActorMoveTo(c.position, &to);
  std::vector<std::string> calls = CallsSinceMark();
  ASSERT_FALSE(calls.empty());
  // Only the last call is compared, since the function may ask the host for information before it
  // moves the actor.
  EXPECT_EQ(calls.back(), c.call);
  Vec4 got{};
  // Reads the position back through the host after the calls were collected, so this query does
  // not appear among them.
  Host::ActorGetPosition(BattleContextActorObject(c.position), &got.x, &got.y, &got.z);
  EXPECT_EQ(got.x, c.after.x);
  EXPECT_EQ(got.y, c.after.y);
  EXPECT_EQ(got.z, c.after.z);
}
// The start height is -7 and the requested one -3, so the resulting y tells whether the height was
// kept. The first case has a fixed height too, but the character call still sets -3; only the
// actor form switches to the XZ call.
INSTANTIATE_TEST_SUITE_P(
    Forms, MovedActor,
    ::testing::Values(MoveCase{.what = "battle character", .caster = 4, .alt = 0, .fixed_height = true,
                               .call = "CharacterSetPosition", .after = {11.0f, -3.0f, 13.0f}},
                      MoveCase{.what = "alternate mode", .caster = 4, .alt = 1, .fixed_height = false,
                               .call = "ActorSetPositionXYZ", .after = {11.0f, -3.0f, 13.0f}},
                      MoveCase{.what = "index 40, fixed height", .caster = 40, .alt = 0, .fixed_height = true,
                               .call = "ActorSetPositionXZ", .after = {11.0f, -7.0f, 13.0f}},
                      MoveCase{.what = "position 1, a battle character", .caster = 4, .targets = {40, 3},
                               .position = 1, .alt = 0, .fixed_height = false, .call = "CharacterSetPosition",
                               .after = {11.0f, -3.0f, 13.0f}},
                      MoveCase{.what = "position 0, index 40", .caster = 4, .targets = {40, 3}, .position = 0,
                               .alt = 0, .fixed_height = false, .call = "ActorSetPositionXYZ",
                               .after = {11.0f, -3.0f, 13.0f}},
                      MoveCase{.what = "position 0, index 40, fixed height", .caster = 4, .targets = {40, 3},
                               .position = 0, .alt = 0, .fixed_height = true, .call = "ActorSetPositionXZ",
                               .after = {11.0f, -7.0f, 13.0f}}));

TEST_F(BattleTest, ShuffleOfOneTargetNeedsNoRandomNumbers) {
  Setup({3}, {{3, 3}});
  uint8_t out[8] = {};
  EXPECT_EQ(TargetOrderShuffle(out), 3);
  // Entries are target positions, so a single target with 3 hits gives three zeros.
  EXPECT_EQ(out[0] + out[1] + out[2], 0);
  EXPECT_EQ(host().CountCalls("RandomInt"), 0);
}

TEST_F(BattleTest, ShuffleGivesEveryTargetItsHitCount) {
  Setup({3, 4, 5}, {{3, 2}, {4, 1}, {5, 4}});
  // Negative random numbers too: the pick is still inside the bag.
  int r = 0;
  // Alternates a large positive and a negative number; a plain remainder of the negative one would
  // index before the start of the bag.
  host().Override<host::Routine::RandomInt>([&](const auto&) { return (r++ % 2) ? -7 : 12345; });
  uint8_t out[16] = {};
  // One entry for each hit: 2 + 1 + 4 = 7, so position 0 appears twice, position 1 once and
  // position 2 four times.
  ASSERT_EQ(TargetOrderShuffle(out), 7);
  EXPECT_EQ(std::count(out, out + 7, 0), 2);
  EXPECT_EQ(std::count(out, out + 7, 1), 1);
  EXPECT_EQ(std::count(out, out + 7, 2), 4);
  // One random number for each entry drawn. This must be checked before the next call, which may
  // draw more.
  EXPECT_EQ(host().CountCalls("RandomInt"), 7);
  uint8_t small[3] = {};
  EXPECT_EQ(TargetOrderShuffleInto(small, 3), 3) << "never more than the array holds";
}

TEST_F(BattleTest, FacingAngle) {
  host::World w;
  w.battle.caster = 4;
  w.battle.targets = {1};
  w.characters.yaws[4] = 0.0f;
  w.characters.yaws[1] = -2.0f;
  Bind(w);
  BattleContextSetup(w.effect.handle);
  EXPECT_NEAR(ActorFacingAngle(-1), -1.5707964f, 1e-6f);
  // Both results fit minus a quarter turn minus the yaw. For yaw -2 that is 4.712389 + 2 =
  // 6.712389, brought back by a full turn to about 0.429.
  EXPECT_NEAR(ActorFacingAngle(0), 4.712389f + 2.0f - 6.2831853f, 1e-5f);
}

TEST_F(BattleTest, PlaceAtTargets) {
  host::World w;
  w.battle.targets = {1, 2, 3};
  w.characters.kinds[3] = 4228;
  Bind(w);
  BattleContextSetup(w.effect.handle);
  int32_t scene = 0x1234;
  // Captures scene by reference, so assigning it below changes what the next PlaceAtTargets call
  // sees.
  host().Override<host::Routine::BattleGetSceneId>([&](const auto&) { return scene; });
  Vec4 out{};
  EXPECT_EQ(PlaceAtTargets(&out), 0);
  // Targets 1, 2 and 3 stand at x 10, 20 and 30, so the mean is 20.
  EXPECT_NEAR(out.x, 20.0f, 1e-5f) << "the centre of targets 1, 2 and 3";
  scene = 0x24a0000;
  // The return value is a position, not a character index: character 3 is at position 2.
  EXPECT_EQ(PlaceAtTargets(&out), 2) << "the first target of kind 4228";
  EXPECT_EQ(out.x, 30.0f);
  EXPECT_EQ(out.y, 16.0f) << "point 16 overwrites the position";
  EXPECT_EQ(out.w, 1.0f);
  scene = 0x2380000;
  EXPECT_EQ(PlaceAtTargets(&out), 0);
  // This scene uses the first target's own place, x 10, instead of the centre.
  EXPECT_EQ(out.x, 10.0f);
}

TEST_F(BattleTest, GroupsAndSides) {
  host::World w;
  w.battle.caster = 1;
  w.battle.list9 = {1, 5};
  w.battle.list11 = {2, 3, 1};
  Bind(w);
  BattleContextSetup(w.effect.handle);
  GroupSetVisible(0);
  // The argument is the visibility passed on, here 0 for both members of list9.
  EXPECT_EQ(Args("CharacterSetVisible"), (std::vector<std::string>{"[1,0]", "[5,0]"}));
  // Args returns all recorded calls, so the earlier ones are cleared before the next comparison.
  host().ClearEvents();
  GroupSetVisibleExceptCaster(1);
  // The caster, character 1, is in list11 but is left out.
  EXPECT_EQ(Args("CharacterSetVisible"), (std::vector<std::string>{"[2,1]", "[3,1]"}));
  EXPECT_EQ(ActorSideTest(5), 1);
  EXPECT_EQ(ActorSideTest(3), 0);
  // 1 for a member of list9, 0 for a member of list11, and -1 for a character in neither.
  EXPECT_EQ(ActorSideTest(9), -1);
  Battle.caster = 2;  // not on side A
  host().ClearEvents();
  GroupSetVisibleExceptCaster(0);
  // With the caster changed to 2, the one call made is for character 1.
  EXPECT_EQ(Args("CharacterSetVisible"), (std::vector<std::string>{"[1,0]"}));
}

TEST_F(BattleTest, KindTests) {
  host::World w;
  w.battle.targets = {6, 7};
  w.characters.kinds[6] = 4236;
  w.characters.large_characters = {7};
  Bind(w);
  BattleContextSetup(w.effect.handle);
  EXPECT_EQ(ActorKindTest(), 1);
  // Position 1 is character 7, listed as large; position -1 tests the caster, who is not.
  EXPECT_EQ(TargetKindTest(1), 1);
  EXPECT_EQ(TargetKindTest(-1), 0);
}

TEST_F(BattleTest, HitEvents) {
  Setup({6});
  PppInstance p{};
  p.userWord = 6;
  HitEventTarget(&p);
  HitEventTargetMode8(&p);
  HitEventAll(&p);
  // The arguments start with caster 4. The first two forms name character 6 and differ only in the
  // last argument, 0 or 8; the third passes -5 in place of a single target.
  EXPECT_EQ(Args("BattleHit"), (std::vector<std::string>{"[4,6,0]", "[4,6,8]", "[4,-5,0]"}));
}

}  // namespace
}  // namespace fxtest
