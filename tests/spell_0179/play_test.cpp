// Effect 0179 played with 1, 3, 8 and 32 targets: the caster's three
// motions, the eight shots 5, 6, 6, 6, 6, 6 and 7 frames apart (program 1
// ahead of the caster, program 0 at the first target one frame later with
// its reaction), the eighth shot hitting all targets, the caster turned
// toward the first target (2 pi when both stand at one x and z), the end
// and the traces of both builds. Calls count from 1 (the main program's
// first call, frame 0 of the effect).
#include <algorithm>
#include <bit>
#include <cmath>
#include <tuple>

#include "tests/common/ego_member_fixture.h"

namespace {

using egofam::Playthrough;

constexpr int kShots[] = {25, 30, 36, 42, 48, 54, 60, 67};

Playthrough Play0179(host::World w, bool dll = false) {
  egofam::PlaySetup s;
  s.world = std::move(w);
  return egofam::Play("spell_0179", std::move(s), dll);
}

class Spell0179Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0179Play, EightShotsThenTheHitOnAllTargets) {
  const host::World w = fxtest::WorldWithTargets(GetParam());
  const Playthrough p = Play0179(w);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const int first = w.battle.targets.at(0);
  // Program 1 at each shot, program 0 one call later.
  std::vector<std::pair<int, int>> starts, want;
  const auto calls = p.InstanceStarts();
  const auto programs = p.InstancePrograms();
  for (size_t i = 0; i < calls.size(); ++i) starts.push_back({calls[i], programs[i]});
  std::sort(starts.begin(), starts.end());
  for (int s : kShots) {
    want.push_back({s, 1});
    want.push_back({s + 1, 0});
  }
  EXPECT_EQ(starts, want);
  // The first seven impacts give the first target a reaction 13 or 14; the
  // eighth reports the hit on all targets.
  std::vector<int> reacted;
  for (const host::Event* e : p.Calls("CharacterPlayHitReaction")) {
    EXPECT_EQ(e->Int("character"), first);
    EXPECT_TRUE(e->Int("reaction") == 13 || e->Int("reaction") == 14);
    EXPECT_EQ(e->Int("mode"), 1);
    reacted.push_back(p.Call(e->frame));
  }
  std::vector<int> want_reacted;
  for (int i = 0; i < 7; ++i) want_reacted.push_back(kShots[i] + 1);
  EXPECT_EQ(reacted, want_reacted);
  std::vector<std::tuple<int, int, int, int>> hits;
  for (const host::Event* e : p.Calls("BattleHit"))
    hits.push_back({p.Call(e->frame), e->Int("source"), e->Int("target"), e->Int("kind")});
  EXPECT_EQ(hits, (std::vector<std::tuple<int, int, int, int>>{{kShots[7] + 1, w.battle.caster, -5, 0}}));
  // Motion 186 at once, 187 once the caster is ready from the volley's
  // start on, 188 42 calls after 187; the state handed back at the end.
  std::vector<std::pair<int, int>> motions;
  for (const host::Event* e : p.Calls("ActorPlayMotion")) {
    EXPECT_EQ(e->Int("character"), w.battle.caster);
    motions.push_back({p.Call(e->frame), e->Int("motion")});
  }
  ASSERT_EQ(motions.size(), 3u);
  EXPECT_EQ(motions[0], (std::pair<int, int>{1, 186}));
  EXPECT_EQ(motions[1].second, 187);
  EXPECT_GE(motions[1].first, 24);
  EXPECT_EQ(motions[2], (std::pair<int, int>{motions[1].first + 42, 188}));
  ASSERT_EQ(p.Calls("CharacterSetState").size(), 1u);
  EXPECT_GT(p.Call(p.Calls("CharacterSetState")[0]->frame), motions[2].first);
  EXPECT_EQ(p.Calls("SoundPlay").size() + p.Calls("SoundPlayAt").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0179Play, ::testing::Values(1, 3, 8, 32));

// The caster is turned by the heading from it to the first target; 2 pi
// when both stand at one x and z.
TEST(Spell0179, FacingAngle) {
  struct Case {
    host::Place target;
    float angle;
  };
  const Case cases[] = {{{0.0f, 5.0f, 0.0f}, 6.28318531f},
                        {{10.0f, 0.0f, 0.0f}, 0.0f},
                        {{0.0f, 0.0f, 10.0f}, 1.5707964f},
                        {{-10.0f, 0.0f, -10.0f}, -2.3561945f}};
  for (const Case& c : cases) {
    host::World w = fxtest::WorldWithTargets(1);
    w.characters.positions[w.battle.caster] = host::Place{0.0f, 0.0f, 0.0f};
    w.characters.positions[w.battle.targets.at(0)] = c.target;
    const Playthrough p = Play0179(w);
    egofam::ExpectCleanEnd(p);
    std::vector<const host::Event*> set;
    for (const host::Event* e : p.Calls("CharacterSetMode"))
      if (e->Int("character") == w.battle.caster) set.push_back(e);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_NEAR(std::bit_cast<float>(static_cast<int32_t>(set[0]->Int("mode"))), c.angle, 1e-5f)
        << c.target.x << " " << c.target.z;
  }
}

TEST(Spell0179, SharedObjectAndDllTracesAgree) {
  host::TraceTape traces[2];
  for (int dll = 0; dll < 2; ++dll) {
    Playthrough p = Play0179(fxtest::WorldWithTargets(8), dll != 0);
    ASSERT_NE(p.host, nullptr);
    traces[dll] = p.CloseWithTape();
  }
  EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1]));
}

}  // namespace
