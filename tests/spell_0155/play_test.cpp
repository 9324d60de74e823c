// Effect 0155 played in the test host with 1, 3, 8 and 32 targets, with the
// curve's end reached early and late (D: the main frame on which the point
// on the curve reports its end): the particle programs and sounds on the
// main program's frames, one hit per target after the drop, the landing
// particle and sound of the first three targets, the bystanders hidden by
// kind, the camera's eye by scene, and the end with the targets and the
// caster given back; both builds play to the same trace.
#include <algorithm>
#include <cmath>
#include <map>

#include "tests/common/curve_cast_fixture.h"

namespace {

using namespace curvetest;

constexpr int32_t kFlagsAtStart = 5;

host::World WorldOf(const Case& c, int32_t scene = 0) {
  host::World w = CastWorld(c, scene, {{33, 4202}, {34, 4344}, {35, 4346}, {36, 0}, {37, 4217}});
  w.scene.host_flags = kFlagsAtStart;
  return w;
}

Playthrough PlayCase(const Case& c, bool dll = false, int32_t scene = 0) {
  egofam::PlaySetup s;
  s.world = WorldOf(c, scene);
  return egofam::Play("spell_0155", std::move(s), dll);
}

// The point walks the curve from main frame 434.
int ExpectedD(int keys) { return curvetest::ExpectedD(434, keys); }

class Spell0155Play : public ::testing::TestWithParam<Case> {};

TEST_P(Spell0155Play, FollowsItsTimelineToTheEnd) {
  const Case& c = GetParam();
  Playthrough p = PlayCase(c);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const int d = ExpectedD(c.keys);
  const int landed = std::min(c.targets, 3);

  // Particle programs on the main program's frames (the landings apart).
  std::vector<std::pair<int, int>> starts, landings;
  for (const auto& i : p.Instances()) {
    const std::pair<int, int> s = {Main(p, i.start_frame), i.program_index};
    (i.program_index == 1 ? landings : starts).push_back(s);
  }
  std::sort(starts.begin(), starts.end());
  const std::vector<std::pair<int, int>> want_starts = {{25, 5},  {53, 8},  {54, 8},  {74, 7},  {161, 2},
                                                        {161, 9}, {176, 3}, {366, 4}, {433, 6}, {d, 0}};
  EXPECT_EQ(starts, want_starts);
  ASSERT_EQ(static_cast<int>(landings.size()), landed);

  // One hit per target, each after the drop (group step 20 from D + 67).
  std::map<int, int> hits;
  for (const host::Event* e : p.Calls("BattleHit")) {
    EXPECT_EQ(e->Int(0), 0);
    EXPECT_EQ(e->Int(2), 0);
    ++hits[e->Int(1)];
    EXPECT_GE(Main(p, e->frame), d + 67);
  }
  ASSERT_EQ(static_cast<int>(hits.size()), c.targets);
  for (const auto& [target, n] : hits) EXPECT_EQ(n, 1) << "target " << target;
  // The landings follow the first three targets' contacts.
  for (const auto& l : landings) EXPECT_GT(l.first, d + 67);

  // Sounds: 0 at the start, 1, 2, 5 and 3 on the main frames, 4 at each of
  // the first three landings.
  std::vector<std::pair<int, int>> want_sounds = {{0, 0}, {161, 1}, {366, 2}, {433, 5}, {d, 3}};
  for (const auto& l : landings) want_sounds.push_back({l.first, 4});
  EXPECT_EQ(SoundsOf(p), Sorted(want_sounds));

  // The installs of item 5.0: 0 at 15, 1 at 366, 2 with each landing.
  std::vector<std::pair<int, int>> installs;
  for (const host::Event* e : p.Calls("ResourceItemInstall")) installs.push_back({Main(p, e->frame), e->Int(1)});
  std::vector<std::pair<int, int>> want_installs = {{15, 0}, {366, 1}};
  for (const auto& l : landings) want_installs.push_back({l.first, 2});
  std::sort(installs.begin(), installs.end());
  std::sort(want_installs.begin(), want_installs.end());
  EXPECT_EQ(installs, want_installs);

  // The end: the main program's end step at D + 156; the last particle and
  // the screen values after it.
  EXPECT_GE(Main(p, p.result.end_frame), d + 156);
  EXPECT_LT(Main(p, p.result.end_frame), d + 200);

  // Bystanders: hidden once at the start unless of a kept kind; the caster
  // and the targets never.
  EXPECT_EQ(HiddenOf(p), (Pairs{{0, 36}, {0, 37}}));

  // Every target let go of the group's matrices and given its placement
  // and facing back at the end; the caster's node released there too.
  const host::World& w = p.host->world();
  auto flags = p.Calls("HostFlagsSet");
  ASSERT_EQ(flags.size(), 2u);
  const int end_routine = flags[1]->frame;  // the end routine sets host flag 4 again
  ExpectGivenBack(p, c.targets, end_routine);

  // Host flag 4: cleared for the play, set again by the end routine.
  EXPECT_EQ(flags[0]->Int(0), kFlagsAtStart & ~4);
  EXPECT_EQ(w.scene.host_flags, kFlagsAtStart | 4);
  egofam::ExpectSceneRestored(p, WorldOf(c));
}

INSTANTIATE_TEST_SUITE_P(Counts, Spell0155Play,
                         ::testing::Values(Case{1, 0}, Case{3, 0}, Case{8, 40}, Case{32, 0}, Case{32, 40}), CaseName);

// Camera step 200 (run from main frame 207) puts the eye 65 from the orbit
// centre in scenes 0x16b0000 to 0x16b0003, 80 in any other; the orbit
// centre lies 2 above the look-at point, which is the caster frame's origin.
TEST(Spell0155Camera, EyeDistanceByScene) {
  const std::pair<int32_t, float> rows[] = {
      {0x16b0000, 65.0f}, {0x16b0003, 65.0f}, {0x16affff, 80.0f}, {0x16b0004, 80.0f}, {0, 80.0f}};
  for (const auto& [scene, want] : rows) {
    Playthrough p = PlayCase({1, 0}, false, scene);
    ASSERT_EQ(p.result.status, host::kEnded) << scene;
    std::map<int, std::vector<float>> eye, look;
    for (const host::Event* e : p.Calls("CameraSetPoint"))
      (e->Int("point") == 1 ? eye : look)[Main(p, e->frame)] = e->Floats("position");
    int checked = 0;
    for (int f = 207; f < 246; ++f) {
      ASSERT_TRUE(eye.count(f) && look.count(f)) << f;
      const float dx = eye[f][0] - look[f][0], dy = eye[f][1] - (look[f][1] - 2.0f), dz = eye[f][2] - look[f][2];
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), want, 0.05f) << std::hex << scene << std::dec << " " << f;
      ++checked;
    }
    EXPECT_EQ(checked, 39);
    // Before the step, the eye is elsewhere.
    const float dx = eye[206][0] - look[206][0], dz = eye[206][2] - look[206][2];
    EXPECT_GT(std::fabs(std::sqrt(dx * dx + dz * dz) - want), 1.0f);
  }
}

// A second play in one load walks the curve from its start again: the
// point's end and the particle programs of the timeline come on the frames
// of the first play, the hits after the drop.
TEST(Spell0155Load, SecondPlayWalksTheCurveAgain) {
  auto plugin = egofam::Open("spell_0155");
  ASSERT_NE(plugin, nullptr);
  host::HostCore h(WorldOf({3, 40}));
  const LoadedPlay first = PlayOn(*plugin, h);
  const LoadedPlay second = PlayOn(*plugin, h);
  for (const LoadedPlay* run : {&first, &second}) {
    ASSERT_EQ(run->result.status, host::kEnded) << run->result.message;
    EXPECT_TRUE(run->result.failures.empty()) << run->result.failures.front();
    ASSERT_EQ(run->hits.size(), 3u);
    for (int f : run->hits) EXPECT_GE(f, ExpectedD(40) + 67);
  }
  // The landings follow the drop's random heights, which the host's
  // random sequence makes new in each play.
  auto timeline = [](const LoadedPlay& run) {
    Pairs out;
    for (const auto& s : run.starts)
      if (s.second != 1) out.push_back(s);
    return out;
  };
  EXPECT_EQ(timeline(first), timeline(second));
  EXPECT_EQ(timeline(second).back(), (std::pair<int, int>{ExpectedD(40), 0}));
  EXPECT_EQ(second.starts.size() - timeline(second).size(), 3u);
}

// Both builds play to the same trace.
class Spell0155Builds : public ::testing::TestWithParam<Case> {};
TEST_P(Spell0155Builds, TracesAgree) {
  const Case& c = GetParam();
  const host::TraceTape so = PlayCase(c).CloseWithTape();
  Playthrough dll = PlayCase(c, true);
  egofam::ExpectCleanEnd(dll);
  EXPECT_TRUE(fxtest::SameTrace(so, dll.CloseWithTape()));
}
INSTANTIATE_TEST_SUITE_P(Counts, Spell0155Builds, ::testing::Values(Case{3, 0}, Case{32, 40}), CaseName);

}  // namespace
