// spell_0379 played with 1, 3, 8 and 32 targets, motions of 40 frames: only
// the first target plays motions 64 (call 2), 24 (call 42, when 64 is seen
// finished) and 25 (call 82), fades out over 20 frames at call 112 and is
// hidden at call 132; particle 1 keeps the point read at call 2 and turns
// with the caster's facing, particle 2 follows the target's body height at
// the caster's scale. Nothing of the target is handed back. Call 1 is the
// program's first call.
#include <cmath>
#include <memory>
#include <tuple>

#include "tests/common/ego_member_fixture.h"

namespace {

constexpr int kCaster = 0;
constexpr int kFirst = 1;

egofam::Playthrough Play(int targets, bool moving, bool dll = false) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(targets);
  s.world.characters.motion_frames = 40;
  s.world.characters.scales[kCaster] = 1.5f;
  auto host = std::make_shared<host::HostCore*>(nullptr);
  s.models = [host](host::HostCore& h) { *host = &h; };
  if (moving) {
    // From the fifth frame on: the first target steps 1 unit along x, the
    // caster turns 0.02 rad, every frame.
    s.before_frame = [host](int frame) {
      if (frame < 5) return;
      host::CharactersWorld& w = (*host)->world().characters;
      host::Place p = w.PositionOf(kFirst);
      p.x += 1.0f;
      w.positions[kFirst] = p;
      w.character_yaws[kCaster] = 0.02f * static_cast<float>(frame);
    };
  }
  return egofam::Play("spell_0379", std::move(s), dll);
}

class Spell0379Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0379Play, OnlyTheFirstTargetPlaysAndFades) {
  const egofam::Playthrough p = Play(GetParam(), false);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.Calls("BattleHit").empty());

  using Motion = std::tuple<int, int, int>;
  std::vector<Motion> motions;
  for (const host::Event* e : p.Calls("CharacterStartMotion"))
    motions.emplace_back(p.Call(e->frame), e->Int("character"), e->Int("motion"));
  EXPECT_EQ(motions, (std::vector<Motion>{{2, kFirst, 64}, {42, kFirst, 24}, {82, kFirst, 25}}));

  EXPECT_EQ(p.InstancePrograms(), (std::vector<int>{0, 1}));
  EXPECT_EQ(p.InstanceStarts(), (std::vector<int>{2, 82}));
  EXPECT_EQ(p.CallsOf("SoundPlayAt"), (std::vector<int>{2, 82}));

  const auto fades = p.Calls("CharacterFade");
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(p.Call(fades[0]->frame), 112);
  EXPECT_EQ(fades[0]->Int("character"), kFirst);
  EXPECT_EQ(fades[0]->Float("alpha"), 0.0f);
  EXPECT_EQ(fades[0]->Int("frames"), 20);
  // Shown with the fade, hidden when it is over; no other character touched.
  std::vector<std::tuple<int, int, int>> shown;
  for (const host::Event* e : p.Calls("CharacterSetVisible"))
    shown.emplace_back(p.Call(e->frame), e->Int("character"), e->Int("visible"));
  EXPECT_EQ(shown, (std::vector<std::tuple<int, int, int>>{{112, kFirst, 1}, {132, kFirst, 0}}));
  EXPECT_EQ(p.H().world().characters.visible.at(kFirst), 0);
  // The target is left as it is: no state handed back, no release.
  EXPECT_TRUE(p.Calls("CharacterSetState").empty());
  EXPECT_TRUE(p.Calls("ActorSetPlacement").empty());
  // The background darkened and given back.
  EXPECT_FALSE(p.Calls("ColorFactorsSet").empty());
  egofam::ExpectSceneRestored(p, fxtest::WorldWithTargets(GetParam()));
  EXPECT_GE(p.EndCall(), 142);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0379Play, ::testing::Values(1, 3, 8, 32));

float Length(const std::vector<float>& m, int row) {
  return std::hypot(m[4 * row], m[4 * row + 1], m[4 * row + 2]);
}

TEST(Spell0379Paths, TheParticlesFollowTheCasterAndTheTarget) {
  const egofam::Playthrough p = Play(3, true);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  ASSERT_EQ(p.Instances().size(), 2u);

  // Particle 1: at the first target's second position as read at call 2,
  // 2.3 times its size, turning with the caster.
  const auto first = p.StepMatrices(0);
  ASSERT_GE(first.size(), 10u);
  const host::Place start = fxtest::WorldWithTargets(3).characters.PositionOf(kFirst);
  for (const auto& m : first) {
    ASSERT_EQ(m.size(), 16u);
    EXPECT_NEAR(m[12], start.x, 1e-3f);
    EXPECT_NEAR(m[13], start.y - 20.0f, 1e-3f);
    EXPECT_NEAR(m[14], start.z, 1e-3f);
    EXPECT_NEAR(Length(m, 0), 2.3f, 1e-3f);
  }
  for (size_t i = 1; i < first.size(); ++i)
    EXPECT_GT(std::fabs(first[i][0] - first[i - 1][0]) + std::fabs(first[i][2] - first[i - 1][2]), 1e-4f) << i;

  // Particle 2: at the target's body height less 0.1, one unit further
  // along x every step, sized (0.1, 0.12, 0.1) times the caster's 1.5.
  const auto second = p.StepMatrices(1);
  ASSERT_GE(second.size(), 10u);
  for (size_t i = 0; i < second.size(); ++i) {
    const auto& m = second[i];
    EXPECT_NEAR(m[13], -40.1f, 1e-3f) << i;
    if (i > 0) {
      EXPECT_NEAR(m[12] - second[i - 1][12], 1.0f, 1e-3f) << i;
    }
    EXPECT_NEAR(Length(m, 0), 0.15f, 1e-4f) << i;
    EXPECT_NEAR(Length(m, 1), 0.18f, 1e-4f) << i;
    EXPECT_NEAR(Length(m, 2), 0.15f, 1e-4f) << i;
  }
}

// A first motion that never finishes keeps the program in its wait: no
// second motion and no end.
TEST(Spell0379Paths, AMotionThatNeverEndsKeepsTheEffectWaiting) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(1);
  s.world.characters.motion_frames = 100000;
  s.max_frames = 400;
  const egofam::Playthrough p = egofam::Play("spell_0379", std::move(s));
  ASSERT_NE(p.host, nullptr);
  EXPECT_NE(p.result.status, host::kEnded);
  EXPECT_EQ(p.Calls("CharacterStartMotion").size(), 1u);
}

// Without a target the program leaves at once and the effect ends.
TEST(Spell0379Paths, NoTargetEndsAtOnce) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(0);
  const egofam::Playthrough p = egofam::Play("spell_0379", std::move(s));
  egofam::ExpectCleanEnd(p);
  EXPECT_TRUE(p.Calls("CharacterStartMotion").empty());
  EXPECT_TRUE(p.Instances().empty());
}

}  // namespace
