// The part-table scenes played through the test host, as shared object and
// DLL: effect 0673's parts, pairs and end after its 1254-frame script (every
// instance released first), effect 0689's one part ending through its fade
// countdown, effect 0638's one part at frame 20; and the traces of both
// builds agreeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "fxlib/ppp_records.h"
#include "host/host.h"
#include "tests/common/play.h"
#include "family_members.h"  // fxtest::kFamilyMembers, from the build

namespace {

// The scripts first run in the frame after the set-up on load.
int ScriptStart(const host::HostCore& h) {
  const auto init = h.CallsTo("PppManagerInit");
  return init.empty() ? -1 : init.front()->frame + 1;
}

std::vector<int> Shifted(std::vector<int> frames, int start) {
  for (int& f : frames) f -= f < 0 ? 0 : start;
  return frames;
}

fxtest::Played Play(const char* plugin, bool dll) {
  fxtest::PlayRequest rq{.plugin = plugin, .dll = dll, .world = fxtest::WorldWithTargets(0)};
  rq.extra_frames = 2;
  return fxtest::PlayPlugin(rq);
}

void ExpectClean(const fxtest::Played& p) {
  EXPECT_TRUE(p.result.failures.empty()) << p.result.failures.front();
  EXPECT_EQ(p.result.status, host::kEnded) << p.result.message;
  EXPECT_EQ(p.result.instances_started, p.result.instances_released);
  EXPECT_EQ(p.result.work_areas, p.result.work_areas_freed);
}

class Scene0673 : public ::testing::TestWithParam<bool> {};

TEST_P(Scene0673, PartsPairsReleaseAndEnd) {
  fxtest::Played p = Play("spell_0673", GetParam());
  ExpectClean(p);
  const host::HostCore& h = p.H();
  const int s = ScriptStart(h);
  ASSERT_GT(s, 0);
  // The last glows (program 15) are still running when the script ends at
  // 1254: every one is released in that frame, and the end follows at once.
  const std::vector<int> glows = Shifted(fxtest::ProgramStarts(h, 15), s);
  ASSERT_EQ(glows.size(), 16u);
  EXPECT_EQ(glows.front(), 1019);
  EXPECT_EQ(glows.back(), 1234);
  // The parts 35 and 36 share their entry: both start, 30 frames apart.
  EXPECT_EQ(std::count(glows.begin(), glows.end(), 1076), 1);
  EXPECT_EQ(std::count(glows.begin(), glows.end(), 1106), 1);
  const std::vector<int> glow_ends = Shifted(fxtest::ProgramReleases(h, 15), s);
  EXPECT_EQ(glow_ends.back(), 1254);
  EXPECT_EQ(std::count(glow_ends.begin(), glow_ends.end(), 1254), 16);
  EXPECT_EQ(fxtest::LastRelease(h) - s, 1254);
  EXPECT_EQ(p.result.end_frame - s, 1254);
  // The fourteen pairs: the burst (program 5) at each pair's frame.
  EXPECT_EQ(Shifted(fxtest::ProgramStarts(h, 5), s),
            (std::vector<int>{844, 850, 853, 890, 892, 895, 905, 915, 920, 925, 935, 940, 948, 949}));
  // The rising parts (14, 17 to 28) are released together at 890.
  int at890 = 0;
  for (int program : {7, 8, 13, 14})
    for (int f : fxtest::ProgramReleases(h, program)) at890 += f - s == 890;
  EXPECT_EQ(at890, 13);
  // Sparks at the caster's bone 10 in every frame from 0 to 104.
  std::vector<int> sparks;
  for (const host::Event* e : h.CallsTo("ActorGetBonePosition"))
    if (e->Int("bone") == 10) sparks.push_back(e->frame - s);
  ASSERT_EQ(sparks.size(), 105u);
  EXPECT_EQ(sparks.front(), 0);
  EXPECT_EQ(sparks.back(), 104);
  // The effect level: 80 at 308, faded to 0 from 458, back to 0 at the end.
  std::map<int, int> level;
  for (const host::Event* e : h.CallsTo("EffectScalarSet")) level[e->frame - s] = e->Int(0);
  EXPECT_EQ(level.at(308), 80);
  EXPECT_EQ(level.at(1254), 0);
  // The shakes: from the first at 133 to the last pair's 30-frame shake from
  // 949, whose amplitude curve ends at 0 on its 30th frame (978).
  std::vector<int> shaking;
  for (const host::Event* e : h.CallsTo("ScreenShakeSet"))
    if (e->Float(0) != 0.0f || e->Float(1) != 0.0f) shaking.push_back(e->frame - s);
  ASSERT_FALSE(shaking.empty());
  EXPECT_EQ(shaking.front(), 133);
  EXPECT_EQ(shaking.back(), 977);
}

INSTANTIATE_TEST_SUITE_P(Builds, Scene0673, ::testing::Values(false, true), fxtest::BuildName);

// Effect 0689: the part's countdown starts at 164, one step per callback
// frame from its start; the 164th step reaches 0 and ends the instance.
TEST(Scene0689, OnePartEndsThroughItsFadeCountdown) {
  fxtest::PlayRequest rq{.plugin = "spell_0689", .world = fxtest::WorldWithTargets(0)};
  rq.extra_frames = 2;
  std::map<int, std::pair<int32_t, int16_t>> seen;  // frame -> counter, red level
  rq.before_frame = [&seen](host::HostCore& h, int frame) {
    for (const host::PppInstanceInfo& i : h.Get<host::Particles>().Instances())
      if (i.program_index == 14 && i.live) {
        const auto* q = fxtest::Ptr<const PppInstance>(i.record);
        seen[frame] = {q->userWord, q->levels[0]};
      }
  };
  fxtest::Played p = fxtest::PlayPlugin(rq);
  ExpectClean(p);
  const host::HostCore& h = p.H();
  const int s = ScriptStart(h);
  EXPECT_EQ(Shifted(fxtest::ProgramStarts(h, 14), s), (std::vector<int>{0}));
  EXPECT_EQ(Shifted(fxtest::ProgramReleases(h, 14), s), (std::vector<int>{163}));
  // Before frame 1 the first step has run: 163 left, colour untouched;
  // before the last frame one is left, at 1/64 of full colour.
  EXPECT_EQ(seen.at(s + 1).first, 163);
  EXPECT_EQ(seen.at(s + 163).first, 1);
  EXPECT_EQ(seen.at(s + 163).second, 4096 / 64);
  EXPECT_EQ(seen.at(s + 102).first, 62);
  EXPECT_EQ(seen.at(s + 102).second, 62 * 4096 / 64);
  // The script runs on to 260, and only then is the end reported.
  EXPECT_EQ(p.result.end_frame - s, 260);
}

// Effect 0638: its one part at frame 20, running its program's 90 steps
// (the last at 109); the end in the frame after, once the 100-frame script
// and the part are done.
TEST(Scene0638, OnePartAtFrame20) {
  fxtest::Played p = Play("spell_0638", false);
  ExpectClean(p);
  const host::HostCore& h = p.H();
  const int s = ScriptStart(h);
  EXPECT_EQ(Shifted(fxtest::ProgramStarts(h, 0), s), (std::vector<int>{20}));
  EXPECT_EQ(Shifted(fxtest::ProgramReleases(h, 0), s), (std::vector<int>{109}));
  EXPECT_EQ(p.result.end_frame - s, 110);
}

TEST(PartTableTraces, SharedObjectAndDllAgree) {
  for (const char* plugin : fxtest::kFamilyMembers) {
    host::TraceTape so = Play(plugin, false).CloseWithTape();
    host::TraceTape dll = Play(plugin, true).CloseWithTape();
    EXPECT_TRUE(fxtest::SameTrace(so, dll)) << plugin;
  }
}

}  // namespace
