// Effect 0606 played through the test host with 1, 3, 8 and 32 targets,
// checked against its 179-frame scripts (frames counted from their first
// run): targets frozen and tinted at once, the program at the caster's bone,
// the shard burst with its hit, the targets given back, the final camera
// key of the near setting, the particles' primitives released before the end
// report; and the shared object's trace against the DLL's.
#include <gtest/gtest.h>

#include "tests/common/shard_field_play.h"

namespace {

using shardtest::CharactersBy;
using shardtest::ScriptFrames;
using shardtest::Targets;

class Targets0606 : public ::testing::TestWithParam<int> {};

TEST_P(Targets0606, TimelineAndEveryTargetGivenBack) {
  const int n = GetParam();
  fxtest::Played p = shardtest::Play("spell_0606", n);
  const host::HostCore& h = p.H();
  EXPECT_TRUE(p.result.failures.empty()) << p.result.failures.front();
  ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
  const int start = shardtest::ScriptStart(h);
  // Frozen (speed 0) and tinted in one frame, from frame 0.
  EXPECT_EQ(CharactersBy(h, "CharacterSetMotionSpeed", "speed", 0),
            (std::map<int, std::multiset<int>>{{0, Targets(n)}}));
  int tints = 0;
  for (const host::Event* e : h.CallsTo("ActorSetColorScale"))
    if (e->frame == start && e->Float("b") == 1.4f && e->Int("frames") == 1) ++tints;
  EXPECT_EQ(tints, n);
  // Normal motion again at 89 and in the restore at the end (179); target
  // 32 is no battle character and takes the object form.
  EXPECT_EQ(CharactersBy(h, "CharacterSetMotionSpeed", "speed", -1),
            (std::map<int, std::multiset<int>>{{89, Targets(n)}, {179, Targets(n)}}));
  if (n == 32) {
    EXPECT_EQ(shardtest::RatesBy(h, 0), (std::map<int, int>{{0, 1}}));
    EXPECT_EQ(shardtest::RatesBy(h, -1), (std::map<int, int>{{89, 1}, {179, 1}}));
  }
  EXPECT_EQ(ScriptFrames(h, "SoundPlay"), (std::vector<int>{0, 79}));
  EXPECT_EQ(fxtest::ProgramStarts(h, 6), (std::vector<int>{start + 70}));
  EXPECT_EQ(p.result.instances_started, 1);
  // The field from 77, the hit 12 frames into it, released at 179.
  const std::vector<int> quads = ScriptFrames(h, "DrawQuadEx");
  ASSERT_FALSE(quads.empty());
  EXPECT_EQ(quads.front(), 77);
  EXPECT_EQ(quads.back(), 178);
  EXPECT_EQ(ScriptFrames(h, "BattleHit"), (std::vector<int>{88}));
  // The end once the script has ended and the program is over; the
  // particles' primitives are released just before it is reported.
  EXPECT_GE(p.result.end_frame, start + 179);
  const auto [before, after] = shardtest::ReleasesAroundEndReport(h);
  EXPECT_GT(before, 0);
  EXPECT_EQ(after, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, Targets0606, ::testing::Values(1, 3, 8, 32));

// Setting 0x1590000 puts the final eye key 121.0 ahead instead of 151.0 and
// leaves it there: the eye at the path's end lies 30.0 nearer.
TEST(Camera0606, TheNearSettingsFinalEyeKey) {
  const std::array<float, 3> far = shardtest::EyeAt(shardtest::Play("spell_0606", 3).H(), 178);
  const std::array<float, 3> near = shardtest::EyeAt(shardtest::Play("spell_0606", 3, 0x1590000).H(), 178);
  EXPECT_NEAR(shardtest::Distance(far, near), 30.0f, 1e-3f);
}

TEST(Traces0606, SharedObjectAndDllAgree) {
  host::TraceTape traces[2];
  for (int dll = 0; dll < 2; ++dll) traces[dll] = shardtest::Play("spell_0606", 8, 0, dll == 1).CloseWithTape();
  EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1]));
}

}  // namespace
