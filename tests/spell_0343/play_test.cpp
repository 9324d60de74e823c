// spell_0343 played with 0, 1, 8 and 32 targets: the caster's repeating
// motion 73 from call 1 with program 1 at bone 1 at call 2, motion 74 and the
// load of items 8 to 10 at call 172, program 0 at bone 1 once the host
// reports that load done, the glide from call 281, program 2 at the body
// height at call 331, the background back from call 421, the fade-out at 451
// and the caster handed back at 481; a load that ends late moves every later
// step by the same delay. Call 1 is the program's first call.
#include <algorithm>
#include <cmath>
#include <memory>

#include "tests/common/ego_member_fixture.h"

namespace {

constexpr int kCaster = 0;

struct Timeline {
  int second_particle, glide, third_particle, fade, release;
};

egofam::Playthrough Play(int targets, int late_busy_frames, bool dll = false) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(targets);
  s.world.characters.motion_frames = 25;
  auto host = std::make_shared<host::HostCore*>(nullptr);
  s.models = [host](host::HostCore& h) { *host = &h; };
  // The loads after frame 50 keep their group busy this long.
  s.before_frame = [host, late_busy_frames](int frame) {
    if (frame == 50) (*host)->world().resources.load_busy_frames = late_busy_frames;
  };
  return egofam::Play("spell_0343", std::move(s), dll);
}

void ExpectTimeline(const egofam::Playthrough& p, const Timeline& t) {
  EXPECT_EQ(p.InstancePrograms(), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(p.InstanceStarts(), (std::vector<int>{2, t.second_particle, t.third_particle}));
  EXPECT_EQ(p.CallsOf("SoundPlayAt"), (std::vector<int>{2, t.second_particle, t.third_particle}));
  const auto glide = p.CallsOf("CharacterSetPosition");
  ASSERT_FALSE(glide.empty());
  EXPECT_EQ(glide.front(), t.glide);
  EXPECT_EQ(p.CallsOf("CharacterFade"), std::vector<int>{t.fade});
  EXPECT_EQ(p.CallsOf("CharacterSetState"), std::vector<int>{t.release});
}

class Spell0343Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0343Play, FollowsItsTimelineOnTheCaster) {
  const egofam::Playthrough p = Play(GetParam(), 2);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.Calls("BattleHit").empty());

  // Items 0 to 7 at the start, 8 to 10 at call 172; program 0 not before the
  // host reports them loaded (busy for two frames: call 174).
  const auto loads = p.Calls("ResourceLoadRange");
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0]->Int("first"), 0);
  EXPECT_EQ(loads[0]->Int("last"), 7);
  EXPECT_EQ(p.Call(loads[1]->frame), 172);
  EXPECT_EQ(loads[1]->Int("first"), 8);
  EXPECT_EQ(loads[1]->Int("last"), 10);
  EXPECT_EQ(loads[1]->Int("group"), 2);
  ExpectTimeline(p, {174, 281, 331, 451, 481});
  // The gate asks for the load without polling its state.
  EXPECT_TRUE(p.Calls("EffectLoadState").empty());
  ASSERT_EQ(p.Calls("EffectLoadRequest").size(), 1u);
  EXPECT_EQ(p.Calls("EffectLoadRequest")[0]->Int(1), 0);

  // Motion 73 from call 1, started again whenever it has finished; 74 once.
  std::vector<int> motions;
  for (const host::Event* e : p.Calls("CharacterStartMotion")) {
    EXPECT_EQ(e->Int("character"), kCaster);
    motions.push_back(e->Int("motion"));
  }
  ASSERT_GT(motions.size(), 3u);
  EXPECT_EQ(motions[0], 73);
  EXPECT_EQ(std::count(motions.begin(), motions.end(), 74), 1);
  EXPECT_EQ(std::count(motions.begin(), motions.end(), 73), static_cast<long>(motions.size()) - 1);

  // The glide: 2 % of the way left to 30 units along y, every frame.
  const auto moves = p.Calls("CharacterSetPosition");
  const float start = fxtest::WorldWithTargets(GetParam()).characters.PositionOf(kCaster).y;
  ASSERT_GT(moves.size(), 2u);
  EXPECT_NEAR(moves[0]->Floats("position").at(1), start + 0.6f, 1e-3f);
  EXPECT_NEAR(moves[1]->Floats("position").at(1), start + 0.6f + 29.4f * 0.02f, 1e-3f);

  // The points are read once: no particle moves with the glide; program 2
  // stands 4 above the top of the caster's body.
  for (size_t i = 0; i < 3; ++i) {
    const auto steps = p.StepMatrices(i);
    ASSERT_GT(steps.size(), 2u) << i;
    for (const auto& m : steps) EXPECT_EQ((std::vector<float>{m[12], m[13], m[14]}),
                                          (std::vector<float>{steps[0][12], steps[0][13], steps[0][14]})) << i;
  }
  float at_331 = start;  // where the glide had brought the caster by then
  for (const host::Event* e : moves)
    if (p.Call(e->frame) < 331) at_331 = e->Floats("position").at(1);
  EXPECT_GT(at_331, start + 15.0f);
  EXPECT_NEAR(p.FirstStepMatrix(2)[13], at_331 - 40.0f - 4.0f, 1e-3f);
  egofam::ExpectSceneRestored(p, fxtest::WorldWithTargets(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0343Play, ::testing::Values(0, 1, 8, 32));

// Loads that end at call 180 and after call 330: program 0 waits for them;
// a late one moves the glide, program 2 and everything after by its delay.
TEST(Spell0343Paths, ALateLoadShiftsTheLaterSteps) {
  {
    const egofam::Playthrough p = Play(1, 8);
    egofam::ExpectCleanEnd(p);
    if (HasFatalFailure()) return;
    ExpectTimeline(p, {180, 281, 331, 451, 481});
  }
  const egofam::Playthrough p = Play(1, 200);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  ExpectTimeline(p, {372, 373, 374, 494, 524});
}

}  // namespace
