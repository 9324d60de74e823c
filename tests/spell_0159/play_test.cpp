// spell_0159 played with 0, 1, 3, 8 and 32 targets: the caster on its own
// matrix on motion 152, program 0 and sound 0 at bone 0 from call 16, shown
// and faded out over 8 frames at call 21, slid 5 units a frame along one
// direction from call 21 while the motion runs, then hidden, its record
// released and handed back with battle state 2 one call after the motion
// has finished. Call 1 is the program's frame 0.
#include <array>
#include <cmath>
#include <memory>
#include <map>

#include "tests/common/ego_member_fixture.h"

namespace {

constexpr int kCaster = 0;

struct SlidePlay {
  egofam::Playthrough p;
  std::map<int, std::array<float, 3>> drawn;  // call -> translation of the caster's matrix after it
};

SlidePlay Play(int targets, int motion_frames, bool dll = false) {
  SlidePlay r;
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(targets);
  s.world.characters.motion_frames = motion_frames;
  s.world.characters.yaws[kCaster] = 0.7f;
  auto host = std::make_shared<host::HostCore*>(nullptr);
  auto drawn = std::make_shared<std::map<int, std::array<float, 3>>>();
  s.models = [host](host::HostCore& h) { *host = &h; };
  s.before_frame = [host, drawn](int frame) {
    const auto attach = (*host)->CallsTo("ActorAttachMatrix");
    if (attach.empty() || attach[0]->Words().at(1) == 0) return;
    const float* m = reinterpret_cast<const float*>(static_cast<uintptr_t>(attach[0]->Words().at(1)));
    (*drawn)[frame - 1] = {m[12], m[13], m[14]};
  };
  r.p = egofam::Play("spell_0159", std::move(s), dll);
  for (const auto& [frame, t] : *drawn) r.drawn[r.p.Call(frame)] = t;
  return r;
}

float Distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

class Spell0159Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0159Play, SlidesTheCasterUntilItsMotionEnds) {
  const SlidePlay r = Play(GetParam(), 60);
  const egofam::Playthrough& p = r.p;
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.Calls("BattleHit").empty());

  const auto motions = p.Calls("CharacterStartMotion");
  ASSERT_EQ(motions.size(), 1u);
  EXPECT_EQ(p.Call(motions[0]->frame), 1);
  EXPECT_EQ(motions[0]->Int("character"), kCaster);
  EXPECT_EQ(motions[0]->Int("motion"), 152);

  EXPECT_EQ(p.InstancePrograms(), std::vector<int>{0});
  EXPECT_EQ(p.InstanceStarts(), std::vector<int>{16});
  EXPECT_EQ(p.CallsOf("SoundPlayAt"), std::vector<int>{16});

  const auto fades = p.Calls("CharacterFade");
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(p.Call(fades[0]->frame), 21);
  EXPECT_EQ(fades[0]->Float("alpha"), 0.0f);
  EXPECT_EQ(fades[0]->Int("frames"), 8);

  // Still until call 21, then 5 units a frame along one direction while the
  // motion runs (it has finished at call 61), then still again.
  ASSERT_TRUE(r.drawn.count(1) && r.drawn.count(20) && r.drawn.count(61));
  EXPECT_NEAR(Distance(r.drawn.at(1), r.drawn.at(20)), 0.0f, 1e-3f);
  for (int c = 21; c <= 61; ++c) {
    ASSERT_TRUE(r.drawn.count(c)) << c;
    EXPECT_NEAR(Distance(r.drawn.at(c), r.drawn.at(c - 1)), 5.0f, 1e-2f) << c;
    EXPECT_NEAR(Distance(r.drawn.at(c), r.drawn.at(20)), 5.0f * (c - 20), 0.05f) << c;
  }
  EXPECT_NEAR(r.drawn.at(61)[1], r.drawn.at(20)[1], 1e-3f);  // along the ground
  for (const auto& [c, t] : r.drawn) {
    if (c <= 61) continue;
    EXPECT_NEAR(Distance(t, r.drawn.at(61)), 0.0f, 1e-3f) << c;
  }

  // Hidden, its record released and handed back with state 2 at call 62.
  const auto& ch = p.H().Get<host::Characters>();
  ASSERT_EQ(ch.released_records.count("actor:0"), 1u);
  EXPECT_EQ(p.Call(ch.released_records.at("actor:0")), 62);
  const auto states = p.Calls("CharacterSetState");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(p.Call(states[0]->frame), 62);
  EXPECT_EQ(states[0]->Int("character"), kCaster);
  EXPECT_EQ(states[0]->Int("state"), 2);
  EXPECT_EQ(p.H().world().characters.visible.at(kCaster), 0);
  EXPECT_EQ(p.Calls("ActorAttachMatrix").back()->Words().at(1), 0u);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0159Play, ::testing::Values(0, 1, 3, 8, 32));

// A motion that ends before the fade still waits for steps 11 and 12: the
// program leaves at the first motion check, after one slide.
TEST(Spell0159Paths, AShortMotionLeavesAtTheFirstCheck) {
  const SlidePlay r = Play(1, 10);
  egofam::ExpectCleanEnd(r.p);
  if (HasFatalFailure()) return;
  EXPECT_EQ(r.p.InstanceStarts(), std::vector<int>{16});
  EXPECT_EQ(r.p.CallsOf("CharacterFade"), std::vector<int>{21});
  EXPECT_EQ(r.p.CallsOf("CharacterSetState"), std::vector<int>{22});
  ASSERT_TRUE(r.drawn.count(20) && r.drawn.count(21));
  EXPECT_NEAR(Distance(r.drawn.at(21), r.drawn.at(20)), 5.0f, 1e-2f);
}

}  // namespace
