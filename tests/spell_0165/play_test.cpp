// Effect 0165 played through the test host with 1, 3, 8 and 32 targets,
// checked against its two 741-frame scripts (frames counted from their
// first run): the main program's slot by battle setting, the placement
// height, the targets' slow-down and restore, the bone trail, the glow pass,
// the burst with its hit and release, the final camera key of the near
// setting and the end; and the shared object's trace against the DLL's.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/common/shard_field_play.h"

namespace {

using shardtest::CharactersBy;
using shardtest::ScriptFrames;
using shardtest::Targets;

fxtest::Played Play165(int targets, int scene = 0) {
  fxtest::PlayRequest rq{.plugin = "spell_0165", .world = fxtest::WorldWithTargets(targets)};
  rq.world.characters.check_restored = true;
  rq.world.scene.scene_id = scene;
  rq.world.characters.state_values = {{1, 300}};  // target 1 normally runs at 300
  rq.extra_frames = 2;
  return fxtest::PlayPlugin(rq);
}

void ExpectClean(const fxtest::Played& p) {
  EXPECT_TRUE(p.result.failures.empty()) << p.result.failures.front();
  EXPECT_EQ(p.result.status, host::kEnded) << p.result.message;
}

class Targets0165 : public ::testing::TestWithParam<int> {};

TEST_P(Targets0165, TimelineSlowDownBurstAndEnd) {
  const int n = GetParam();
  fxtest::Played p = Play165(n);
  ExpectClean(p);
  const host::HostCore& h = p.H();
  const int start = shardtest::ScriptStart(h);
  EXPECT_EQ(ScriptFrames(h, "SoundPlay"), (std::vector<int>{0, 40, 285, 400, 490, 562, 641}));
  // Target 1's slow-down: from its set-up value 300 to 0 at the hook's 60th
  // call (frame 456), held until the hook is cleared at 562, normal at 651
  // and in the restore at 741.
  std::map<int, int> speeds;
  for (const host::Event* e : h.CallsTo("CharacterSetMotionSpeed"))
    if (e->Int("character") == 1) speeds[e->frame - start] = e->Int("speed");
  EXPECT_EQ(speeds.begin()->first, 397);
  EXPECT_EQ(speeds[397], 300 * 59 / 60);
  EXPECT_EQ(speeds[455], 300 * 1 / 60);
  EXPECT_EQ(speeds[456], 0);
  EXPECT_EQ(speeds[561], 0);
  EXPECT_EQ(speeds.count(562), 0u);
  EXPECT_EQ(speeds[651], -1);
  EXPECT_EQ(speeds[741], -1);
  EXPECT_EQ(speeds.size(), 165u + 2u);
  // Every other target: 256 down to 0 in the same frames, then normal.
  auto at = [&](int speed, int frame) {
    const auto by = CharactersBy(h, "CharacterSetMotionSpeed", "speed", speed);
    return by.count(frame) ? by.at(frame) : std::multiset<int>{};
  };
  std::multiset<int> others = Targets(n);
  others.erase(1);
  EXPECT_EQ(at(0, 456), Targets(n));
  EXPECT_EQ(at(256 * 59 / 60, 397), others);
  EXPECT_EQ(at(-1, 651), Targets(n));
  if (n == 32) EXPECT_EQ(shardtest::RatesBy(h, 0).at(456), 1);  // target 32 is no battle character
  // The burst from 639, the hit 12 frames into it, the release at 741.
  const std::vector<int> quads = ScriptFrames(h, "DrawQuadEx");
  ASSERT_FALSE(quads.empty());
  EXPECT_EQ(quads.front(), 639);
  EXPECT_EQ(quads.back(), 740);
  EXPECT_EQ(ScriptFrames(h, "BattleHit"), (std::vector<int>{650}));
  // The end after the action script and every instance; the particles'
  // primitives are released right after the report.
  EXPECT_GE(p.result.end_frame, start + 741);
  EXPECT_EQ(p.result.instances_started, 7);
  EXPECT_GT(shardtest::ReleasesAroundEndReport(h).second, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, Targets0165, ::testing::Values(1, 3, 8, 32));

// The bone trail from 40: one particle in each of its first 544 frames (each
// jittered by three draws of range 1.0), the trail's 160 sprites released
// when it ends in its 581st frame (620); the glow pass from 285 to 399.
TEST(Trail0165, TrailAndGlowFrames) {
  fxtest::PlayRequest rq{.plugin = "spell_0165", .world = fxtest::WorldWithTargets(3)};
  rq.world.characters.check_restored = true;
  rq.extra_frames = 2;
  // The glow record's two blend weights, in the order of the passes.
  std::vector<std::pair<int, int>> weights;
  rq.setup = [&weights](host::HostCore& h) {
    h.Override<host::Routine::DrawRecordSubmit>([&weights](const host::args::DrawRecordSubmit& a) {
      weights.push_back({a.record.U8(76), a.record.U8(77)});
    });
  };
  fxtest::Played p = fxtest::PlayPlugin(rq);
  ExpectClean(p);
  const host::HostCore& h = p.H();
  const int start = shardtest::ScriptStart(h);
  std::map<int, int> jitters;
  for (const host::Event* e : h.CallsTo("RandomFloatScaled"))
    if (e->Float("range") == 1.0f) ++jitters[e->frame - start];
  ASSERT_EQ(jitters.size(), 544u);
  EXPECT_EQ(jitters.begin()->first, 40);
  EXPECT_EQ(jitters.rbegin()->first, 583);
  for (auto [frame, count] : jitters) EXPECT_EQ(count, 3) << "frame " << frame;
  std::map<int, int> releases;
  for (int f : ScriptFrames(h, "PrimCacheRelease")) ++releases[f];
  EXPECT_GE(releases[620], 160);
  for (auto [frame, count] : releases)
    if (frame < 741 && frame != 620) EXPECT_LT(count, 160) << "frame " << frame;
  const std::vector<int> glow = ScriptFrames(h, "DrawRecordSubmit");
  ASSERT_EQ(glow.size(), 115u);
  EXPECT_EQ(glow.front(), 285);
  EXPECT_EQ(glow.back(), 399);
  // The countdown from 19 to 0: (124, 3) first, (64, 64) from the 20th pass.
  ASSERT_EQ(weights.size(), 115u);
  EXPECT_EQ(weights[0], (std::pair<int, int>{124, 3}));
  EXPECT_EQ(weights[18], (std::pair<int, int>{(1 + 20) * 64 / 20, 19 * 64 / 20}));
  EXPECT_EQ(weights[19], (std::pair<int, int>{64, 64}));
  EXPECT_EQ(weights.back(), (std::pair<int, int>{64, 64}));
}

// The main program: program 0 in slot 0, or program 7 in slot 7 in the
// listed settings; it starts at 80 and is released at 562 either way.
struct SceneCase {
  const char* name;
  int scene;
  int program;
};

class Scenes0165 : public ::testing::TestWithParam<SceneCase> {};

TEST_P(Scenes0165, MainProgramAndPlacementHeight) {
  const SceneCase& c = GetParam();
  fxtest::Played p = Play165(3, c.scene);
  ExpectClean(p);
  const host::HostCore& h = p.H();
  const int start = shardtest::ScriptStart(h);
  EXPECT_EQ(fxtest::ProgramStarts(h, c.program), (std::vector<int>{start + 80}));
  EXPECT_EQ(fxtest::ProgramReleases(h, c.program), (std::vector<int>{start + 562}));
  EXPECT_TRUE(fxtest::ProgramStarts(h, 7 - c.program).empty());
  // Program 4 stands 1.0 above the placement: the first target's height, or
  // the caster's in setting 0x18b0046.
  const void* record = nullptr;
  for (const host::PppInstanceInfo& i : h.Get<host::Particles>().Instances())
    if (i.program_index == 4) record = fxtest::Ptr<const void>(i.record);
  ASSERT_NE(record, nullptr);
  float translation[4];
  std::memcpy(translation, static_cast<const uint8_t*>(record) + 0xd0, sizeof translation);
  const auto heights = h.CallsTo("ActorGetHeightY");
  const float placement_y = c.scene == 0x18b0046 ? h.world().characters.PositionOf(0).y : heights.at(0)->RetFloat();
  EXPECT_EQ(heights.empty(), c.scene == 0x18b0046);
  EXPECT_FLOAT_EQ(translation[1], placement_y - 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Scenes0165,
                         ::testing::Values(SceneCase{"plain", 0, 0}, SceneCase{"listed", 0x2350000, 7},
                                           SceneCase{"casterHeight", 0x18b0046, 7}),
                         [](const ::testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

// Setting 0x1590000 puts the final eye key 130.0 ahead instead of 151.0 and
// moves it a fifth of the way toward the final target key: (-3, -2.8, -47)
// from the usual key in the camera's frame.
TEST(Camera0165, TheNearSettingsFinalEyeKey) {
  const std::array<float, 3> far = shardtest::EyeAt(Play165(3).H(), 740);
  const std::array<float, 3> near = shardtest::EyeAt(Play165(3, 0x1590000).H(), 740);
  EXPECT_NEAR(shardtest::Distance(far, near), std::sqrt(3.0f * 3.0f + 2.8f * 2.8f + 47.0f * 47.0f), 1e-3f);
}

TEST(Traces0165, SharedObjectAndDllAgree) {
  host::TraceTape traces[2];
  for (int dll = 0; dll < 2; ++dll) traces[dll] = shardtest::Play("spell_0165", 8, 0, dll == 1).CloseWithTape();
  EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1]));
}

}  // namespace
