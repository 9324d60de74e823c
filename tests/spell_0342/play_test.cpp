// spell_0342 played with 0, 1, 3, 8 and 32 targets: the caster's six tints
// 15 frames apart from the first call and back to 1.0 at call 91, each over
// 15 frames, the caster handed back at call 92, the particle and the sound at
// bone 1, and the end held by the particle. Call 1 is the program's frame 0.
#include <array>
#include <tuple>

#include "tests/common/ego_member_fixture.h"

namespace {

constexpr int kCaster = 0;

egofam::Playthrough Play(int targets, int lifetime, bool dll = false) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(targets);
  s.world.particles.lifetime = lifetime;
  return egofam::Play("spell_0342", std::move(s), dll);
}

class Spell0342Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0342Play, TintsTheCasterAndHandsItBack) {
  const egofam::Playthrough p = Play(GetParam(), 150);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.Calls("BattleHit").empty());

  using Tint = std::tuple<int, float, float, float, int>;
  std::vector<Tint> tints;
  for (const host::Event* e : p.Calls("ActorSetColorScale"))
    tints.emplace_back(p.Call(e->frame), e->Float("r"), e->Float("g"), e->Float("b"), e->Int("frames"));
  const std::vector<Tint> want = {
      {1, 1.0f, 0.4f, 0.4f, 15},  {16, 1.0f, 1.0f, 0.4f, 15}, {31, 0.4f, 1.0f, 0.4f, 15},
      {46, 0.4f, 1.0f, 1.0f, 15}, {61, 0.4f, 0.4f, 1.0f, 15}, {76, 1.0f, 0.4f, 1.0f, 15},
      {91, 1.0f, 1.0f, 1.0f, 15},
  };
  EXPECT_EQ(tints, want);
  // Every tint is the caster's, and the last leaves it at 1.0.
  const auto& scales = p.H().Get<host::Characters>().color_scale;
  ASSERT_EQ(scales.size(), 1u);
  EXPECT_EQ(scales.begin()->first, kCaster);
  EXPECT_EQ(scales.begin()->second, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));

  // The caster handed back in the call after the last tint.
  const auto states = p.Calls("CharacterSetState");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(p.Call(states[0]->frame), 92);
  EXPECT_EQ(states[0]->Int("character"), kCaster);
  EXPECT_EQ(states[0]->Int("state"), 0);

  // Program 0 from the first call, the sound with it, and the end once the
  // particle has finished, after the caster's release.
  EXPECT_EQ(p.InstancePrograms(), std::vector<int>{0});
  EXPECT_EQ(p.InstanceStarts(), std::vector<int>{1});
  EXPECT_EQ(p.CallsOf("SoundPlayAt"), std::vector<int>{1});
  EXPECT_GT(fxtest::LastRelease(p.H()), states[0]->frame);
  EXPECT_GE(p.result.end_frame, fxtest::LastRelease(p.H()));
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0342Play, ::testing::Values(0, 1, 3, 8, 32));

// A particle that ends before frame 91 does not end the effect early: the
// program still runs its tints and releases the caster first.
TEST(Spell0342Paths, AShortParticleWaitsForTheProgram) {
  const egofam::Playthrough p = Play(1, 10);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_EQ(p.Calls("ActorSetColorScale").size(), 7u);
  ASSERT_EQ(p.Calls("CharacterSetState").size(), 1u);
  EXPECT_GE(p.result.end_frame, p.Calls("CharacterSetState")[0]->frame);
}

}  // namespace
