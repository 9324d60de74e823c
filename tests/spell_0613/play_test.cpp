// Effect 0613 played in the test host with 1, 3, 8 and 32 targets, with the
// curve's end reached early and late (D: the main frame on which the point
// on the curve reports its end): the particle programs and sounds of the
// first call and of the main frames, the one hit on all targets, the end 50
// frames after step 70, the camera by scene, the bystanders, everything
// given back; two plays in one load; both builds play to the same trace.
#include <algorithm>
#include <cmath>
#include <map>

#include "frame/fmath.h"
#include "tests/common/curve_cast_fixture.h"

namespace {

using namespace curvetest;

host::World WorldOf(const Case& c, int32_t scene = 0) {
  return CastWorld(c, scene, {{33, 4346}, {34, 4202}, {35, 0}, {36, 0}});
}

egofam::PlaySetup SetupOf(const Case& c, int32_t scene = 0) {
  egofam::PlaySetup s;
  s.world = WorldOf(c, scene);
  return s;
}

Playthrough PlayCase(const Case& c, bool dll = false, int32_t scene = 0) {
  return egofam::Play("spell_0613", SetupOf(c, scene), dll);
}

// The point walks the curve from main frame 68.
int ExpectedD(int keys) { return curvetest::ExpectedD(68, keys); }

std::vector<std::pair<int, int>> Starts(const Playthrough& p) {
  std::vector<std::pair<int, int>> out;
  for (const auto& i : p.Instances()) out.push_back({Main(p, i.start_frame), i.program_index});
  std::sort(out.begin(), out.end());
  return out;
}

class Spell0613Play : public ::testing::TestWithParam<Case> {};

TEST_P(Spell0613Play, FollowsItsTimelineToTheEnd) {
  const Case& c = GetParam();
  Playthrough p = PlayCase(c);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const int d = ExpectedD(c.keys);

  // Programs 10, 3 and 4 in the first call, 6 at 67, 0 at D.
  EXPECT_EQ(Starts(p), (std::vector<std::pair<int, int>>{{0, 3}, {0, 4}, {0, 10}, {67, 6}, {d, 0}}));
  EXPECT_EQ(SoundsOf(p), (Pairs{{0, 2}, {67, 5}, {d, 3}}));
  auto installs = p.Calls("ResourceItemInstall");
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(Main(p, installs[0]->frame), 0);
  EXPECT_EQ(installs[0]->Int(1), 1);

  // One hit on all targets at D + 68.
  auto hits = p.Calls("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(Main(p, hits[0]->frame), d + 68);
  EXPECT_EQ(hits[0]->Int(0), 0);
  EXPECT_EQ(hits[0]->Int(1), -5);
  EXPECT_EQ(hits[0]->Int(2), 0);
  // Step 70 at D + 66 gives the caster state 0; the end step 50 frames
  // later releases the related character (character 1 when the host names
  // none), then the effect ends.
  auto states = p.Calls("CharacterSetState");
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(Main(p, states[0]->frame), d + 66);
  EXPECT_EQ(states[0]->Int(0), 0);
  auto flags = p.Calls("HostFlagsSet");
  EXPECT_TRUE(flags.empty()) << "host flag 4 is left alone";
  std::vector<std::pair<int, uint32_t>> placed;  // (main frame, actor)
  for (const host::Event* e : p.Calls("ActorSetPlacement")) placed.push_back({Main(p, e->frame), e->Word(0)});
  ASSERT_FALSE(placed.empty());
  const int end_routine = placed.back().first;
  int at_step = 0;
  for (const auto& [f, actor] : placed) {
    if (f != d + 116) continue;
    ++at_step;
    EXPECT_EQ(p.host->PlainName(reinterpret_cast<void*>(static_cast<uintptr_t>(actor))), "actor:1");
  }
  EXPECT_EQ(at_step, 1);
  EXPECT_GE(end_routine, d + 116);
  EXPECT_LT(end_routine, d + 130);
  ExpectGivenBack(p, c.targets, p.load_frame + end_routine);

  // Bystanders of other kinds hidden at the start.
  EXPECT_EQ(HiddenOf(p), (Pairs{{0, 35}, {0, 36}}));
  egofam::ExpectSceneRestored(p, WorldOf(c));
}

INSTANTIATE_TEST_SUITE_P(Counts, Spell0613Play,
                         ::testing::Values(Case{1, 0}, Case{3, 0}, Case{8, 40}, Case{32, 0}, Case{32, 40}), CaseName);

// Camera step 400 (from main frame 68): the eye 40 from the orbit centre
// and projection 400.0 in scenes 0x24b0005 and 0x24f000a, else 80 and
// 786.0. Step 700 (from D + 67): the roll by scene, pi / 8 in 0x2380000,
// pi / 32 in others (the turn angle at fraction 0 plus the base roll).
TEST(Spell0613Camera, StepsByScene) {
  struct Row {
    int32_t scene;
    bool close;
    float roll;
  };
  const Row rows[] = {{0x24b0005, true, kPi / 32},
                      {0x24f000a, true, kPi / 32},
                      {0x24b0006, false, kPi / 32},
                      {0x2370000, false, kPi / 32},
                      {0x2380000, false, kPi / 8}};
  const int d = ExpectedD(0);
  std::map<int32_t, std::vector<float>> eyes;  // the eye at main frame 70
  for (const Row& r : rows) {
    Playthrough p = PlayCase({1, 0}, false, r.scene);
    ASSERT_EQ(p.result.status, host::kEnded) << r.scene;
    std::map<int, float> projection, roll;
    for (const host::Event* e : p.Calls("CameraSetProjection")) projection[Main(p, e->frame)] = e->Float(1);
    for (const host::Event* e : p.Calls("CameraSetRoll")) roll[Main(p, e->frame)] = e->Float(1);
    for (const host::Event* e : p.Calls("CameraSetPoint"))
      if (e->Int("point") == 1 && Main(p, e->frame) == 70) eyes[r.scene] = e->Floats("position");
    EXPECT_EQ(projection[0], 786.0f);
    EXPECT_EQ(projection[67], 786.0f);
    EXPECT_EQ(projection[68], r.close ? 400.0f : 786.0f) << std::hex << r.scene;
    EXPECT_EQ(projection[d + 60], r.close ? 400.0f : 786.0f);
    EXPECT_FLOAT_EQ(roll[d + 60], 0.0f);
    EXPECT_NEAR(roll[d + 67], r.roll, 1e-6f) << std::hex << r.scene;
  }
  // The eyes lie on one line from the orbit centre: the close ones at 40,
  // the others at 80.
  const std::vector<float>& close = eyes[0x24b0005];
  const std::vector<float>& far = eyes[0x24b0006];
  ASSERT_EQ(close.size(), 4u);
  ASSERT_EQ(far.size(), 4u);
  EXPECT_EQ(eyes[0x24f000a], close);
  EXPECT_EQ(eyes[0x2370000], far);
  const float dx = far[0] - close[0], dy = far[1] - close[1], dz = far[2] - close[2];
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 40.0f, 0.05f);
}

// A second play in one load: the point on the curve starts from the curve's
// start again, so step 53 waits as long as in the first play.
TEST(Spell0613Load, SecondPlayWalksTheCurveAgain) {
  for (int keys : {0, 40}) {
    auto plugin = egofam::Open("spell_0613");
    ASSERT_NE(plugin, nullptr);
    host::HostCore h(WorldOf({3, keys}));
    const LoadedPlay first = PlayOn(*plugin, h);
    const LoadedPlay second = PlayOn(*plugin, h);
    for (const LoadedPlay* run : {&first, &second}) {
      ASSERT_EQ(run->result.status, host::kEnded) << run->result.message;
      EXPECT_TRUE(run->result.failures.empty()) << run->result.failures.front();
      EXPECT_EQ(run->hits, (std::vector<int>{ExpectedD(keys) + 68})) << keys << " keys";
    }
    EXPECT_EQ(first.starts, second.starts);
    ASSERT_FALSE(second.starts.empty());
    EXPECT_EQ(second.starts.back(), (std::pair<int, int>{ExpectedD(keys), 0}));
  }
}

// Both builds play to the same trace.
class Spell0613Builds : public ::testing::TestWithParam<Case> {};
TEST_P(Spell0613Builds, TracesAgree) {
  const Case& c = GetParam();
  const host::TraceTape so = PlayCase(c).CloseWithTape();
  Playthrough dll = PlayCase(c, true);
  egofam::ExpectCleanEnd(dll);
  EXPECT_TRUE(fxtest::SameTrace(so, dll.CloseWithTape()));
}
INSTANTIATE_TEST_SUITE_P(Counts, Spell0613Builds, ::testing::Values(Case{3, 0}, Case{32, 40}), CaseName);

}  // namespace
