// Effect 0018 played through the test host: the volley's streaks and pieces
// by the caster's hit amount, the burst delay and bone by who casts, the one
// hit on all targets from the first piece's impact, every piece released
// after its bounce, and the same calls from both builds. Frames count from
// the set-up frame.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

constexpr int kPieceImpact = 7;
constexpr int kStreak = 8;

PlayRun PlayIt(const host::World& w) { return Play("spell_0018", w); }

host::World AmountWorld(int targets, int32_t amount) {
  host::World w = BaseWorld(targets);
  w.characters.hit_amounts[0] = amount;
  return w;
}

struct AmountCase {
  const char* name;
  int32_t amount;
  int streaks;
  std::vector<int> pieces;  // the pieces' programs in throw order
};

// Programs of the denominations 1000, 500, 100, 50, 10, 5 and 1.
const std::vector<int> k999 = {4, 1, 1, 1, 1, 5, 2, 2, 2, 2, 6, 3, 3, 3, 3};
std::vector<int> Thousands(int n) { return std::vector<int>(n, 0); }
std::vector<int> Clamped() {
  std::vector<int> v = Thousands(9);
  v.insert(v.end(), k999.begin(), k999.end());
  return v;
}

const AmountCase kAmounts[] = {
    {"negative", -5, 0, {3}},          {"zero", 0, 0, {}},
    {"a999", 999, 0, k999},            {"a1000", 1000, 1, Thousands(1)},
    {"a6000", 6000, 3, Thousands(6)},  {"a20000", 20000, 3, Clamped()},
};

class Amounts : public ::testing::TestWithParam<std::tuple<AmountCase, int>> {};

TEST_P(Amounts, ThrowsTheDenominationsAndHitsOnTheFirstImpact) {
  const auto& [c, n] = GetParam();
  const PlayRun run = PlayIt(AmountWorld(n, c.amount));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0018");
  EXPECT_EQ(run.FramesOf("CharacterStartMotion"), std::vector<int>{0});

  // Caster 0 bursts on the 28th run of its task.
  EXPECT_EQ(run.FramesOf("CharacterGetHitAmount"), std::vector<int>{28});
  int streaks = 0;
  std::vector<int> pieces;
  std::vector<const Strike*> impacts;
  for (const Strike& s : run.strikes) {
    if (s.program == kStreak) {
      ++streaks;
      EXPECT_EQ(s.scale.x, 0.0075f);
    } else if (s.program == kPieceImpact) {
      impacts.push_back(&s);
    } else {
      pieces.push_back(s.program);
      EXPECT_EQ(s.scale.x, 0.01f);
      // Released by its bounce 20 frames after it landed.
      EXPECT_GT(s.release, s.first_step + 20);
    }
  }
  EXPECT_EQ(streaks, c.streaks);
  EXPECT_EQ(pieces, c.pieces);
  ASSERT_EQ(impacts.size(), c.pieces.size());

  if (c.pieces.empty()) {
    EXPECT_TRUE(run.Of("BattleHit").empty());
    EXPECT_TRUE(run.Of("SoundPlayAt").empty());
    return;
  }
  // One hit on all targets, on the first step of the first piece's impact;
  // the flight sound from the first piece's first step, the impact sound
  // with the hit.
  std::vector<std::string> hits;
  for (const HostCall* h : run.Of("BattleHit")) hits.push_back(h->Text());
  EXPECT_EQ(hits, std::vector<std::string>{"BattleHit[0,-5,0]"});
  const Strike* first_piece = nullptr;
  for (const Strike& s : run.strikes)
    if (s.program != kStreak && s.program != kPieceImpact) {
      first_piece = &s;
      break;
    }
  const Strike* first_impact = impacts.front();
  for (const Strike* s : impacts)
    if (s->cue_record >= 0) first_impact = s;
  EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{first_impact->first_step});
  EXPECT_EQ(run.FramesOf("SoundPlayAt"), (std::vector<int>{first_piece->first_step, first_impact->first_step}));
}

INSTANTIATE_TEST_SUITE_P(Volleys, Amounts,
                         ::testing::Combine(::testing::ValuesIn(kAmounts), ::testing::Values(1, 3, 8, 32)),
                         CaseAndTargetsName{});

// The burst delay and the launch bone by the caster's index: 3 bursts on the
// 20th run from bone 55, 5 on the 32nd from bone 89; an index outside the
// tables takes their first row (28, bone 43).
TEST(Spell0018, BurstByCaster) {
  struct Case {
    int caster;
    int frame;
    uint32_t bone;
  } cases[] = {{3, 20, 55}, {5, 32, 89}, {9, 28, 43}};
  for (const Case& c : cases) {
    host::World w = BaseWorld(0);
    w.battle.caster = c.caster;
    w.battle.targets = {12, 13};
    w.characters.hit_amounts[c.caster] = 10;
    const PlayRun run = PlayIt(w);
    ASSERT_EQ(run.result.status, host::kEnded) << c.caster << ": " << run.result.message;
    EXPECT_EQ(run.FramesOf("CharacterGetHitAmount"), std::vector<int>{c.frame}) << c.caster;
    const auto bones = run.Of("ActorGetBonePosition");
    ASSERT_EQ(bones.size(), 1u) << c.caster;
    EXPECT_EQ(bones[0]->words[1], c.bone) << c.caster;
    EXPECT_EQ(run.Of("BattleHit").size(), 1u) << c.caster;
  }
}

TEST(Spell0018, WithoutTargetsNoVolley) {
  const PlayRun run = PlayIt(AmountWorld(0, 5000));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.strikes.empty());
  EXPECT_TRUE(run.Of("BattleHit").empty());
}

TEST(Spell0018, SharedObjectAndDllAgree) {
  for (int n : {1, 8}) {
    Request rq;
    rq.plugin = "spell_0018";
    rq.world = AmountWorld(n, 6789);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
