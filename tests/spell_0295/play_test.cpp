// spell_0295 played with 0, 1, 3, 8 and 32 targets, motions of 40 frames:
// character 20's motions 176 to 181 each after the last has finished, the
// two object spawns and the act toward the first target, the glow one second
// after motion 177 started, frozen where point 13 was when 177 finished, the
// hit on every target 0.4 s after the glow, character 20's state handed back
// when motion 181 has finished. Call 1 is the program's first call.
#include <memory>
#include <tuple>

#include "tests/common/ego_member_fixture.h"

namespace {

constexpr int kActor = 20;
constexpr int kCaster = 0;
constexpr int kFirst = 1;

egofam::Playthrough Play(int targets, int motion_frames, bool walking = false, bool dll = false) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(targets);
  s.world.characters.motion_frames = motion_frames;
  auto host = std::make_shared<host::HostCore*>(nullptr);
  s.models = [host](host::HostCore& h) { *host = &h; };
  if (walking) {
    // Character 20 walks 1 unit along x every frame.
    s.before_frame = [host](int) {
      host::CharactersWorld& w = (*host)->world().characters;
      host::Place p = w.PositionOf(kActor);
      p.x += 1.0f;
      w.positions[kActor] = p;
    };
  }
  return egofam::Play("spell_0295", std::move(s), dll);
}

using Motion = std::pair<int, int>;  // call, motion

std::vector<Motion> Motions(const egofam::Playthrough& p) {
  std::vector<Motion> out;
  for (const host::Event* e : p.Calls("CharacterStartMotion")) {
    EXPECT_EQ(e->Int("character"), kActor);
    out.emplace_back(p.Call(e->frame), e->Int("motion"));
  }
  return out;
}

class Spell0295Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0295Play, PlaysTheChainOfSixMotions) {
  const int targets = GetParam();
  const egofam::Playthrough p = Play(targets, 40);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const int first = targets > 0 ? kFirst : kCaster;

  EXPECT_EQ(Motions(p), (std::vector<Motion>{{1, 176}, {41, 177}, {81, 178}, {113, 179}, {153, 180}, {193, 181}}));
  using Spawn = std::tuple<int, int, int, float, float>;
  std::vector<Spawn> spawns;
  for (const host::Event* e : p.Calls("EffectSpawnObject")) {
    EXPECT_EQ(e->Int("character"), kActor);
    spawns.emplace_back(p.Call(e->frame), e->Int("kind"), e->Int("target"), e->Float("e"), e->Float("f"));
  }
  EXPECT_EQ(spawns, (std::vector<Spawn>{{1, 11, first, 70.0f, 1.0f}, {153, 1, first, 0.0f, 0.7f}}));
  const auto& acts = p.H().Get<host::Characters>().acts_toward;
  ASSERT_EQ(acts.size(), 1u);
  EXPECT_EQ(p.Call(acts[0].frame), 1);
  EXPECT_EQ(acts[0].character, kActor);
  EXPECT_EQ(acts[0].target, first);

  // The glow (program 1) and its two sounds 30 calls after motion 177 began,
  // the hit particle (program 0) and the hit 12 calls after 177 finished.
  EXPECT_EQ(p.InstancePrograms(), (std::vector<int>{1, 0}));
  EXPECT_EQ(p.InstanceStarts(), (std::vector<int>{71, 83}));
  EXPECT_EQ(p.CallsOf("SoundPlayAt"), (std::vector<int>{71, 71}));
  using Hit = std::tuple<int, int, int>;
  std::vector<Hit> hits;
  for (const host::Event* e : p.Calls("BattleHit")) hits.emplace_back(p.Call(e->frame), e->Int("source"), e->Int("target"));
  EXPECT_EQ(hits, (std::vector<Hit>{{83, kCaster, -5}}));

  const auto states = p.Calls("CharacterSetState");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(p.Call(states[0]->frame), 233);
  EXPECT_EQ(states[0]->Int("character"), kActor);
  EXPECT_EQ(states[0]->Int("state"), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0295Play, ::testing::Values(0, 1, 3, 8, 32));

// Motion 177 over before the glow: the glow still waits its second, then the
// hit follows 0.4 s after the glow (the timer is not reset when 177 is seen
// finished).
TEST(Spell0295Paths, TheHitCountsFromTheGlow) {
  const egofam::Playthrough p = Play(1, 10);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Motions(p), (std::vector<Motion>{{1, 176}, {11, 177}, {41, 178}, {83, 179}, {93, 180}, {103, 181}}));
  EXPECT_EQ(p.InstanceStarts(), (std::vector<int>{41, 53}));
  EXPECT_EQ(p.CallsOf("BattleHit"), std::vector<int>{53});
}

// The glow follows point 13 of character 20 until motion 177 has finished
// (call 81) and stays where it was then; the hit particle stands at the
// first target's alternative position.
TEST(Spell0295Paths, TheGlowFreezesAtPoint13) {
  const egofam::Playthrough p = Play(3, 40, true);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const auto glow = p.StepMatrices(0);
  ASSERT_GE(glow.size(), 20u);
  // Steps from call 71 (the glow's first) on; the freeze is 10 steps in.
  for (size_t i = 1; i < glow.size(); ++i) {
    const float moved = glow[i][12] - glow[i - 1][12];
    if (i < 10) {
      EXPECT_NEAR(moved, 1.0f, 1e-3f) << i;
    } else {
      EXPECT_NEAR(moved, 0.0f, 1e-3f) << i;
    }
  }
  const auto hit = p.FirstStepMatrix(1);
  ASSERT_EQ(hit.size(), 16u);
  const host::Place t = fxtest::WorldWithTargets(3).characters.PositionOf(kFirst);
  EXPECT_NEAR(hit[12], t.x, 1e-3f);
  EXPECT_NEAR(hit[13], t.y - 20.0f, 1e-3f);
  EXPECT_NEAR(hit[14], t.z, 1e-3f);
}

}  // namespace
