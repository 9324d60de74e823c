// spell_0482 played with 0, 1, 3, 8 and 32 targets: program 1 from the
// caster's bone point toward point 17 of the first target at call 1, program
// 0 back with the one hit on the first target at call 26, the sounds with
// them, the caster's motion at call 12 and the caster handed back once that
// motion has finished; the bone point's offset chosen at call 1 by action
// 122, the motion at call 12 by action 121. Call 1 is the program's frame 0.
#include <cmath>
#include <memory>
#include <tuple>

#include "tests/common/ego_member_fixture.h"

namespace {

constexpr int kCaster = 0;
constexpr int kFirst = 1;

struct Options {
  int targets = 1;
  int action_at_start = 0;  // CharacterGetAction(caster) until the motion is chosen
  int action_later = 0;     // from the fifth call on
  int motion_frames = 30;
};

egofam::Playthrough Play(const Options& o, bool dll = false) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(o.targets);
  s.world.characters.motion_frames = o.motion_frames;
  s.world.characters.actions[kCaster] = o.action_at_start;
  auto host = std::make_shared<host::HostCore*>(nullptr);
  s.models = [host](host::HostCore& h) { *host = &h; };
  s.before_frame = [host, o](int frame) {
    auto loaded = (*host)->CallsTo("CameraGetProjectionMatrix");
    if (!loaded.empty() && frame >= loaded[0]->frame + 4) (*host)->world().characters.actions[kCaster] = o.action_later;
  };
  return egofam::Play("spell_0482", std::move(s), dll);
}

std::vector<float> Unit(std::vector<float> v) {
  const float l = std::hypot(v[0], v[1], v[2]);
  for (float& x : v) x /= l;
  return v;
}

class Spell0482Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0482Play, OnlyTheFirstTargetIsAimedAtAndHit) {
  const int targets = GetParam();
  const egofam::Playthrough p = Play({.targets = targets});
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;

  using Hit = std::tuple<int, int, int, int>;
  std::vector<Hit> hits;
  for (const host::Event* e : p.Calls("BattleHit"))
    hits.emplace_back(p.Call(e->frame), e->Int("source"), e->Int("target"), e->Int("kind"));
  if (targets == 0) {
    EXPECT_TRUE(hits.empty());
  } else {
    EXPECT_EQ(hits, (std::vector<Hit>{{26, kCaster, kFirst, 0}}));
  }
  EXPECT_EQ(p.InstancePrograms(), (std::vector<int>{1, 0}));
  EXPECT_EQ(p.InstanceStarts(), (std::vector<int>{1, 26}));
  EXPECT_EQ(p.CallsOf("SoundPlayAt"), (std::vector<int>{1, 26}));
  EXPECT_EQ(p.CallsOf("EffectFrameBegin").front(), 1);

  // The outbound flight from the bone point, its z axis from point 17 of the
  // first target (of the caster without one) toward it, 0.15 times its size;
  // the return flight at that point, its z axis from the bone point, 2.04
  // times its size.
  const host::World w = fxtest::WorldWithTargets(targets);
  const host::Place aim = w.characters.PositionOf(targets == 0 ? kCaster : kFirst);
  const std::vector<float> point = {aim.x, aim.y + 17.0f, aim.z};
  const auto out = p.FirstStepMatrix(0);
  const auto back = p.FirstStepMatrix(1);
  ASSERT_EQ(out.size(), 16u);
  ASSERT_EQ(back.size(), 16u);
  const std::vector<float> bone = {out[12], out[13], out[14]};
  const auto want = Unit({bone[0] - point[0], bone[1] - point[1], bone[2] - point[2]});
  const auto z_out = Unit({out[8], out[9], out[10]});
  const auto z_back = Unit({back[8], back[9], back[10]});
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(z_out[i], want[i], 1e-3f) << i;
    EXPECT_NEAR(z_back[i], -want[i], 1e-3f) << i;
    EXPECT_NEAR(back[12 + i], point[i], 1e-3f) << i;
  }
  EXPECT_NEAR(std::hypot(out[8], out[9], out[10]), 0.15f, 1e-4f);
  EXPECT_NEAR(std::hypot(back[8], back[9], back[10]), 2.04f, 1e-3f);

  // Motion 138 at call 12; the caster handed back when it has finished.
  const auto motions = p.Calls("CharacterStartMotion");
  ASSERT_EQ(motions.size(), 1u);
  EXPECT_EQ(p.Call(motions[0]->frame), 12);
  EXPECT_EQ(motions[0]->Int("motion"), 138);
  EXPECT_EQ(p.CallsOf("CharacterSetState"), std::vector<int>{42});
  egofam::ExpectSceneRestored(p, w);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0482Play, ::testing::Values(0, 1, 3, 8, 32));

// The offset is the action's at call 1 ((1.0, -0.2, 1.0) for 122, else
// (1.25, -0.2, -0.4), both in the frame of bone 12), the motion the
// action's at call 12 (122 for 121, else 138).
TEST(Spell0482Paths, TheActionsChooseTheOffsetAndTheMotion) {
  const struct {
    int at_start, later;
    bool wide;
    int motion;
  } cases[] = {
      {122, 0, true, 138},
      {0, 121, false, 122},
      {121, 121, false, 122},
      {122, 122, true, 138},
  };
  std::vector<float> wide, narrow;  // the bone point of each offset
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at_start << " then " << c.later);
    const egofam::Playthrough p = Play({.action_at_start = c.at_start, .action_later = c.later});
    egofam::ExpectCleanEnd(p);
    if (HasFatalFailure()) return;
    const auto m = p.FirstStepMatrix(0);
    ASSERT_EQ(m.size(), 16u);
    std::vector<float>& seen = c.wide ? wide : narrow;
    const std::vector<float> t = {m[12], m[13], m[14]};
    if (seen.empty()) seen = t;
    EXPECT_EQ(t, seen);
    ASSERT_EQ(p.Calls("CharacterStartMotion").size(), 1u);
    EXPECT_EQ(p.Calls("CharacterStartMotion")[0]->Int("motion"), c.motion);
  }
  // The two offsets differ by (-0.25, 0, 1.4) in the bone's frame.
  ASSERT_FALSE(wide.empty() || narrow.empty());
  EXPECT_NEAR(wide[1], narrow[1], 1e-3f);
  EXPECT_NEAR((wide[0] - narrow[0]) / (wide[2] - narrow[2]), -0.25f / 1.4f, 1e-3f);
}

// A long motion holds the program long after the return flight.
TEST(Spell0482Paths, TheProgramWaitsForTheCastersMotion) {
  const egofam::Playthrough p = Play({.targets = 3, .motion_frames = 200});
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_EQ(p.CallsOf("BattleHit"), std::vector<int>{26});
  EXPECT_EQ(p.CallsOf("CharacterSetState"), std::vector<int>{212});
  EXPECT_GE(p.EndCall(), 212);
}

}  // namespace
