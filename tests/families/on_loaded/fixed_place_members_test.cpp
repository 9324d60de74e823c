// The members that place their programs once: the caster-and-bone pairs of
// effects 0590 and 0470, the caster and first-target pair of 0054 and the
// single strike of 0032 and 0050, and the two managers of 0244, played for several target counts with
// frames counted from the set-up frame, and the equal traces of both builds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/fmath.h"
#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

// The placed sounds as (frame, item).
std::vector<std::pair<int, int>> Placed(const PlayRun& run) {
  std::vector<std::pair<int, int>> out;
  for (const HostCall* c : run.Of("SoundPlayAt")) out.push_back({c->frame, c->item});
  return out;
}

// The end watch of the programs: 3 frames down from the frame after the
// last release, then the report on every frame until the end routine.
void ExpectEndAfterPrograms(const PlayRun& run, const std::string& label) {
  EXPECT_EQ(run.EndReport(), run.LastRelease() + 1 + 4) << label;
  EXPECT_EQ(run.result.finished_reports, 3) << label;
}

// ---------------------------------------------------------------------------
// Effects 0590 and 0470.

struct PairCase {
  const char* plugin;
  float scale_a, lift_a;
  Vec3 offset_a;
  float scale_b;
  int bone;
};
const PairCase kPairCases[] = {
    {"spell_0590", 0.2f, -30.0f, {120.0f, 0.0f, 0.0f}, 0.8f, 151},
    {"spell_0470", 1.2f, 150.0f, {-400.0f, 0.0f, 200.0f}, 2.0f, 153},
};

class CasterBonePair : public ::testing::TestWithParam<std::tuple<PairCase, int>> {};

TEST_P(CasterBonePair, HitsOnTheTwoHundredFirstUpdateWhileTheSecondFollowsItsBone) {
  const auto& [c, targets] = GetParam();
  const host::World world = BaseWorld(targets);
  const PlayRun run = Play(c.plugin, world);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 1, false}, c.plugin);
  ASSERT_EQ(run.strikes.size(), 2u);

  // A: above the caster, a quarter turn from its facing, from frame 71.
  const Vec3 p = Position(world, 0);
  const float f = Facing(world, 0);
  const Strike& a = run.strikes[0];
  ExpectInstance(a, 0, 71, c.scale_a, Vec3{p.x, p.y + c.lift_a, p.z}, WrapAngle(f + kHalfPi), "A");
  ExpectVecNear(a.offset, c.offset_a, "A offset");
  EXPECT_FALSE(a.per_frame) << "A stays where it was placed";

  // One hit on all targets on A's step with frame counter 130.
  const auto hits = run.Of("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->frame, 201);
  EXPECT_EQ(hits[0]->args, "[0,-5,0]");
  EXPECT_EQ(run.Of("PppInstanceStep")[0]->frame, 1);

  // B: on the caster's bone on every step it runs, turned as the caster.
  const Strike& b = run.strikes[1];
  EXPECT_EQ(b.program, 1);
  EXPECT_EQ(b.first_step, 1);
  EXPECT_NEAR(b.scale.x, c.scale_b, 1e-6);
  EXPECT_NEAR(b.facing, f, 1e-6);
  EXPECT_TRUE(b.per_frame);
  std::vector<int> want;
  for (int frame = b.first_step; frame <= b.release; ++frame) want.push_back(frame);
  EXPECT_EQ(run.FramesOf("ActorGetBonePosition"), want);
  for (const HostCall* bone : run.Of("ActorGetBonePosition")) {
    EXPECT_EQ(bone->words[1], static_cast<uint32_t>(c.bone));
    EXPECT_EQ(bone->words[2], 0u);
  }
  ExpectVecNear(b.base, Vec3{p.x, p.y - static_cast<float>(c.bone), p.z}, "B base");

  // Each holds its sound from its first step; scene flag 4 at set-up.
  EXPECT_EQ(Placed(run), (std::vector<std::pair<int, int>>{{1, 1}, {71, 0}}));
  EXPECT_EQ(run.FramesOf("SceneFlagsSet"), std::vector<int>{0});
  ExpectEndAfterPrograms(run, c.plugin);
}

INSTANTIATE_TEST_SUITE_P(Members, CasterBonePair,
                         ::testing::Combine(::testing::ValuesIn(kPairCases), ::testing::Values(1, 3, 8, 32)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).plugin) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "_targets";
                         });

// A caster facing 2.0 turns A by 2.0 + pi/2 - 2 pi.
TEST(CasterBonePair, TheQuarterTurnIsWrapped) {
  for (const PairCase& c : kPairCases) {
    Request rq;
    rq.plugin = c.plugin;
    rq.world = BaseWorld(1);
    rq.world.characters.yaws[0] = kThreeHalfPi - 2.0f;
    const PlayRun run = Play(rq);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    ASSERT_EQ(run.strikes.size(), 2u);
    EXPECT_NEAR(run.strikes[1].facing, 2.0f, 1e-5) << c.plugin;
    EXPECT_NEAR(run.strikes[0].facing, -2.712389f, 1e-5) << c.plugin;
  }
}

// ---------------------------------------------------------------------------
// Effect 0054.

TEST(Spell0054, NoHitAndTheSecondProgramTwentyFramesAfterTheFirst) {
  for (int n : {0, 1, 3, 8}) {
    Request rq;
    rq.plugin = "spell_0054";
    rq.world = BaseWorld(n);
    const PlayRun run = Play(rq);
    const std::string label = "spell_0054 with " + std::to_string(n) + " targets";
    ASSERT_EQ(run.result.status, host::kEnded) << label << ": " << run.result.message;
    CheckForms(run, Forms{'A', 1, false}, label);
    // The larger work buffer.
    const auto inits = run.Of("PppManagerInit");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0]->words[3], 0x60000u) << label;

    const Vec3 c = Position(rq.world, 0);
    ASSERT_EQ(run.strikes.size(), n == 0 ? 1u : 2u) << label;
    ExpectInstance(run.strikes[0], 0, 1, 0.05f, Vec3{c.x, c.y - 12.0f, c.z}, 0.0f, label + " A");
    if (n > 0) {
      const Vec3 t = Position(rq.world, 1);
      ExpectInstance(run.strikes[1], 1, 21, 0.05f, Vec3{t.x, t.y - 12.0f, t.z}, 0.0f, label + " B");
    }
    EXPECT_TRUE(run.Of("BattleHit").empty()) << label;
    EXPECT_TRUE(run.Of("SceneFlagsSet").empty()) << label;
    // A's sound, once, on its first step.
    const auto played = run.Of("SoundPlay");
    ASSERT_EQ(played.size(), 1u) << label;
    EXPECT_EQ(played[0]->frame, 1) << label;
    EXPECT_EQ(played[0]->item, 0) << label;
    EXPECT_EQ(played[0]->words[1], 64u) << label;
    EXPECT_EQ(played[0]->words[2], 256u) << label;
    ExpectEndAfterPrograms(run, label);
  }
}

// ---------------------------------------------------------------------------
// Effects 0032 and 0050: one routine, two packages.

class FirstTargetStrike : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(FirstTargetStrike, HitsAllTargetsTwentyFramesIn) {
  const auto& [plugin, targets] = GetParam();
  Request rq;
  rq.plugin = plugin;
  rq.world = BaseWorld(targets);
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 1, false}, plugin);
  ASSERT_EQ(run.strikes.size(), 1u);
  const Strike& s = run.strikes[0];
  ExpectInstance(s, 0, 1, 0.06f, Point(rq.world, 1, 17), 0.0f, plugin);
  EXPECT_TRUE(s.timed);
  EXPECT_EQ(s.trigger, 20);
  const auto hits = run.Of("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->frame, 21);
  EXPECT_EQ(hits[0]->args, "[0,-5,0]");
  EXPECT_EQ(Placed(run), (std::vector<std::pair<int, int>>{{1, 0}}));
  EXPECT_TRUE(run.Of("SceneFlagsSet").empty());
  ExpectEndAfterPrograms(run, plugin);
}

INSTANTIATE_TEST_SUITE_P(Members, FirstTargetStrike,
                         ::testing::Combine(::testing::Values("spell_0032", "spell_0050"),
                                            ::testing::Values(1, 3, 8, 32)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "_targets";
                         });


// ---------------------------------------------------------------------------
// Effect 0244: two managers, each with its own program set and table.

struct ManagersCase {
  const char* name;
  int first_life, second_life;  // steps of the programs of items 8.0 and 8.1
};

class Spell0244Managers : public ::testing::TestWithParam<std::tuple<ManagersCase, int>> {};

TEST_P(Spell0244Managers, EndsOnlyWhenBothManagersAreEmpty) {
  const auto& [c, targets] = GetParam();
  Request rq;
  rq.plugin = "spell_0244";
  rq.world = BaseWorld(targets);
  rq.world.particles.lifetimes[{0, 0}] = c.first_life;
  rq.world.particles.lifetimes[{1, 0}] = c.second_life;
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;

  // Start B (no battle context), load flag 0; nothing of the battle read.
  for (const char* none : {"EffectGetCasterId", "BattleHit", "SoundPlay", "SoundPlayAt", "ActorGetPosition"})
    EXPECT_TRUE(run.Of(none).empty()) << none;
  ASSERT_EQ(run.Of("EffectLoadRequest").size(), 1u);
  EXPECT_EQ(run.Of("EffectLoadRequest")[0]->words[1], 0u);

  // Items 8.0 and 8.1, each bound once under the lock to its own table and
  // given its own 0x80000-byte buffer.
  const auto items = run.Of("ResourceGetItem");
  std::vector<std::string> sets;
  for (const HostCall* i : items)
    if (i->words[1] == 8u) sets.push_back(std::to_string(i->words[2]));
  EXPECT_EQ(sets, (std::vector<std::string>{"0", "1"}));
  const auto binds = run.Of("ProgramSetBind");
  ASSERT_EQ(binds.size(), 2u);
  EXPECT_NE(binds[0]->words[1], binds[1]->words[1]) << "two tables";
  for (const HostCall* b : binds) EXPECT_EQ(b->lock, 1);
  const auto inits = run.Of("PppManagerInit");
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_NE(inits[0]->words[0], inits[1]->words[0]) << "two managers";
  EXPECT_NE(inits[0]->words[2], inits[1]->words[2]) << "two buffers";
  for (const HostCall* i : inits) EXPECT_EQ(i->words[3], 0x80000u);

  // The first on manager 1 at once, the second on manager 2 once its 140
  // frames of delay have run out, at the fixed place.
  ASSERT_EQ(run.strikes.size(), 2u);
  const Vec3 place{-90.0f, -159.3f, 566.0f};
  ExpectInstance(run.strikes[0], 0, 1, 0.01f, place, 0.0f, "first");
  ExpectInstance(run.strikes[1], 0, 141, 0.09f, place, -kHalfPi, "second");
  EXPECT_EQ(run.strikes[0].set, 0);
  EXPECT_EQ(run.strikes[1].set, 1);
  EXPECT_EQ(run.strikes[0].release, c.first_life);
  EXPECT_EQ(run.strikes[1].release, 140 + c.second_life);

  // Whichever manager empties first, the end waits for the other.
  ExpectEndAfterPrograms(run, c.name);
}

const ManagersCase kManagersCases[] = {
    {"FirstOutlivesSecond", 300, 50},
    {"SecondOutlivesFirst", 20, 90},
    {"BothEmptyInOneFrame", 190, 50},
};
INSTANTIATE_TEST_SUITE_P(Cases, Spell0244Managers,
                         ::testing::Combine(::testing::ValuesIn(kManagersCases), ::testing::Values(1, 3, 8)),
                         CaseAndTargetsName{});

}  // namespace
}  // namespace onloaded
