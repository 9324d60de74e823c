// The panel effect played through the test host: the panel phase with its
// reels, every scene with 1 to 32 characters, entries back to back, the end,
// and the two builds of both members against each other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/common/play.h"
#include "family_members.h"  // fxtest::kFamilyMembers, from the build

namespace {

using host::World;

World WorldOf(int targets, std::vector<host::PanelWorld::Entry> entries = {}) {
  World w = fxtest::WorldWithTargets(targets);
  w.panel.entries = std::move(entries);
  w.characters.check_restored = true;
  return w;
}

std::vector<int> Characters(int n) {
  std::vector<int> c;
  for (int i = 1; i <= n; ++i) c.push_back(i);
  return c;
}

struct Panel691 {
  fxtest::Played p;
  host::HostCore* host = nullptr;
  host::PlayResult result;

  Panel691(World w, const char* name = "spell_0691", bool dll = false)
      : p(fxtest::PlayPlugin({.plugin = name, .dll = dll, .world = std::move(w), .extra_frames = 2})),
        host(p.host.get()),
        result(p.result) {}
  std::vector<const host::Event*> Calls(const char* routine) const { return host->CallsTo(routine); }
  std::vector<int> Frames(const char* routine) const {
    std::vector<int> f;
    for (const host::Event* e : Calls(routine)) f.push_back(e->frame);
    return f;
  }
  int First(const char* routine) const {
    const auto f = Frames(routine);
    return f.empty() ? -1 : f.front();
  }
  // The frame each scene begins: its caster command list starts its first
  // motion there.
  std::vector<int> SceneStarts() const {
    std::vector<int> out;
    int last = -2;
    for (const host::Event* e : Calls("CharacterStartMotion")) {
      const int motion = static_cast<int>(e->Words()[1]);
      if ((motion == 200 || motion == 176 || motion == 192 || motion == 184 || motion == 88) && e->frame != last) {
        out.push_back(e->frame);
        last = e->frame;
      }
    }
    return out;
  }
  std::map<uint32_t, int> Hits() const {
    std::map<uint32_t, int> hits;
    for (const host::Event* e : Calls("BattleHit")) ++hits[e->Words()[1]];
    return hits;
  }
  std::vector<int> ProgramStarts(int program) const {
    std::vector<int> out;
    for (const host::PppInstanceInfo& i : host->Get<host::Particles>().Instances())
      if (i.program_index == program) out.push_back(i.start_frame);
    return out;
  }
};

void ExpectClean(const Panel691& r) {
  ASSERT_EQ(r.result.status, host::kEnded) << r.result.message;
  for (const std::string& f : r.result.failures) ADD_FAILURE() << f;
  EXPECT_EQ(r.result.instances_started, r.result.instances_released);
}

// ---------------------------------------------------------------------------
// The panel phase.

TEST(PanelPhase, LetterboxReelsResultAndRelease) {
  World w = WorldOf(3);
  w.panel.index = 3;  // the strips with glyph 10
  Panel691 r(w);
  ExpectClean(r);
  const auto hooks = r.Calls("DrawHookAdd");
  ASSERT_EQ(hooks.size(), 2u);
  const int s = hooks[0]->frame;  // the intro script's first frame
  // Darkening over 10 frames, then the panel service is started.
  EXPECT_EQ(r.First("PanelPrepare"), s + 9);
  EXPECT_EQ(r.First("PanelStart"), s + 9);
  // The full-screen alpha grows by 64 / 10 a frame to 64.
  std::vector<uint32_t> alphas;
  for (const host::Event* e : r.Calls("Draw2DSetColor"))
    if (e->frame <= s + 9 && e->Words()[3] != 0 && alphas.size() < 20) alphas.push_back(e->Words()[3]);
  ASSERT_GE(alphas.size(), 2u);
  EXPECT_EQ(alphas[0], 6u);  // fade count 9 on the first drawn frame
  // The reels start once the service is done; the panel slides in over 15
  // frames (the driver's set-up frame first) and opens.
  const int reels = hooks[1]->frame;
  EXPECT_EQ(reels, s + 10);
  EXPECT_EQ(r.First("PanelOpen"), reels + 16);
  // The eased slide-in dips below its end point 166 before settling.
  const float wgt[5] = {0.0f, -0.05f, -0.1f, 0.2f, 1.0f};
  int lowest = 1000;
  for (int c = 14; c >= 1; --c) {
    const float f = c / 15.0f, g = 1.0f - f;
    const float b = wgt[0] * g * g * g * g + 4 * wgt[1] * g * g * g * f + 4 * wgt[2] * g * g * f * f +
                    4 * wgt[3] * g * f * f * f + wgt[4] * f * f * f * f;
    lowest = std::min(lowest, static_cast<int>((1.0f - b) * 166.0f + b * 512.0f));
  }
  EXPECT_LT(lowest, 166);
  bool drawn_low = false;
  for (const host::Event* e : r.Calls("Draw2DSetPosition"))
    drawn_low = drawn_low || (e->frame < r.First("PanelOpen") && static_cast<int32_t>(e->Words()[0]) == lowest - 1);
  EXPECT_TRUE(drawn_low) << "no glyph drawn at x " << lowest;
  // Spin-up over 20 frames, then with PanelGetValue 0.0 each reel stops
  // (sound item 0); the first waits for its glyph to land, the others
  // follow one a frame.
  std::vector<int> stops;
  for (const host::Event* e : r.Calls("SoundPlay"))
    if (e->frame > reels && e->frame < r.First("PanelClose")) stops.push_back(e->frame);
  ASSERT_GE(stops.size(), 3u);
  EXPECT_EQ(stops[0], r.First("PanelOpen") + 21);
  EXPECT_EQ(stops[2], stops[1] + 1);
  // The result goes to the host, the panel slides out over 10 frames, the
  // screen brightens, the panel is released for the caster.
  const auto& texts = r.host->Get<host::Panel>().texts;
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].value, 0.0f);
  EXPECT_EQ(texts[0].size, 20.0f);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(texts[0].bytes[k] == 0xff, k < 9) << "result byte " << k;
  // Ten slide-out frames, the frame the panel reports it is out, then the
  // driver's result frame.
  EXPECT_EQ(r.First("Draw2DText"), r.First("PanelClose") + 12);
  EXPECT_EQ(r.First("PanelFinish"), r.First("Draw2DText"));
  const auto release = r.Calls("PanelRelease");
  ASSERT_EQ(release.size(), 1u);
  EXPECT_EQ(release[0]->Words()[0], 0u);
  EXPECT_EQ(release[0]->frame, r.First("PanelFinish") + 12);
  // Glyph 10 pulses: brightness 240, 202, 165 and 128.
  std::set<uint32_t> greys;
  for (const host::Event* e : r.Calls("Draw2DSetColor"))
    if (e->Words()[3] == 128 && e->Words()[0] == e->Words()[1]) greys.insert(e->Words()[0]);
  for (uint32_t g : {240u, 202u, 165u, 128u}) EXPECT_TRUE(greys.count(g)) << "brightness " << g;
}

TEST(PanelPhase, PlayerStopsAReelWithTheButton) {
  World w = WorldOf(1);
  w.panel.value = 1.0f;  // the service never stops a reel
  for (int f = 0; f < 6000; ++f) w.panel.pad0_buttons[f] = {0, 0, 0x20};
  Panel691 r(w);
  ExpectClean(r);
  EXPECT_EQ(r.host->Get<host::Panel>().texts.size(), 1u);
  EXPECT_EQ(r.Calls("PanelGetValue").size(), 1u);  // the result's value only
}

// ---------------------------------------------------------------------------
// Scenes.

struct SceneCase {
  int script;
  int targets;
  int shot_frame;   // the scene frame of the launches
  int divisor;      // flight frames = trunc(|d| / divisor); 0: not a straight per-character flight
  int impact;       // the impact program of the hits
};

class Scene : public ::testing::TestWithParam<SceneCase> {};

// Caster 0 stands at (0, 0, 20), target i at (10 i, 0, 20); bone 0 is the
// position and point 16 lies 16 below it in the host's y.
int FlightFrames(int target, int divisor) {
  const double dx = 10.0 * target, dy = 16.0;
  return static_cast<int>(static_cast<float>(std::sqrt(dx * dx + dy * dy)) / static_cast<float>(divisor));
}

TEST_P(Scene, OneHitPerCharacterOnArrival) {
  const SceneCase c = GetParam();
  Panel691 r(WorldOf(c.targets, {{c.script, Characters(c.targets)}}));
  ExpectClean(r);
  const auto starts = r.SceneStarts();
  ASSERT_EQ(starts.size(), 1u);
  const int s = starts[0];
  const auto hits = r.Hits();
  ASSERT_EQ(hits.size(), static_cast<size_t>(c.targets));
  for (const auto& [id, n] : hits) EXPECT_EQ(n, 1) << "character " << id;
  for (const host::Event* e : r.Calls("BattleHit")) EXPECT_EQ(e->Words()[0], 0u);
  if (c.divisor > 0) {
    // Each impact starts on the flight's last frame.
    std::vector<int> want;
    for (int t = 1; t <= c.targets; ++t) want.push_back(s + c.shot_frame + std::max(FlightFrames(t, c.divisor), 1) - 1);
    std::vector<int> got = r.ProgramStarts(c.impact);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
  if (c.script == 15) {
    // Scene C: the first shot hits every character of the entry at once.
    std::set<int> frames;
    for (const host::Event* e : r.Calls("BattleHit")) frames.insert(e->frame);
    EXPECT_EQ(frames.size(), 1u);
  }
  // The copies: one hook call per copy queued, at most 21 a frame.
  const auto& calls = r.host->Get<host::Draw>().hook_calls;
  std::map<int, int> per_frame;
  for (const auto& h : calls) ++per_frame[h.frame];
  ASSERT_FALSE(per_frame.empty());
  int most = 0;
  for (const auto& [f, n] : per_frame) most = std::max(most, n);
  // Scenes D and E throw their copies one by one; the others launch them
  // together.
  if (c.script < 16) {
    EXPECT_EQ(most, std::min(c.script == 15 ? 3 : c.targets, 21));
  }
  EXPECT_LE(most, 21);
  EXPECT_EQ(r.Calls("ModelSetMatrix").size(), calls.size());
  // The end: the caster shown again, the overlay off, the caster's list
  // stopped, the end reported after the last instance.
  EXPECT_EQ(r.Calls("ScreenSetOverlayActive").back()->Words()[0], 0u);
  EXPECT_EQ(r.host->world().characters.character_state.at(0), 0);
  EXPECT_EQ(r.host->world().characters.hidden.at(host::CharactersWorld::AttachmentCharacter(0, 0)), 0);
  int last_release = 0;
  for (const host::PppInstanceInfo& i : r.host->Get<host::Particles>().Instances()) last_release = std::max(last_release, i.release_frame);
  EXPECT_GE(r.result.end_frame, last_release);
}

std::vector<SceneCase> SceneCases() {
  std::vector<SceneCase> out;
  const SceneCase kinds[] = {{1, 0, 133, 6, 6},   {3, 0, 133, 6, 11},  {5, 0, 133, 6, 22},  {7, 0, 133, 6, 17},
                             {9, 0, 119, 8, 0},   {11, 0, 119, 8, 21}, {13, 0, 119, 8, 15}, {15, 0, 165, 0, 25},
                             {16, 0, 35, 0, 31},  {17, 0, 198, 0, 31}};
  for (const SceneCase& k : kinds)
    for (int n : {1, 3, 8, 32}) {
      SceneCase c = k;
      c.targets = n;
      out.push_back(c);
    }
  return out;
}
INSTANTIATE_TEST_SUITE_P(ScriptsAndTargets, Scene, ::testing::ValuesIn(SceneCases()),
                         [](const auto& info) {
                           return "script" + std::to_string(info.param.script) + "_targets" +
                                  std::to_string(info.param.targets);
                         });

// Variant 0 of scene A keeps each shot 16 frames after its arrival while its
// trail shrinks; variant 1 has no trail. A far target makes the last shot
// decide the scene's end.
TEST(SceneA, TrailTailHoldsTheShotSixteenFrames) {
  int ends[2];
  const int scripts[2] = {1, 7};
  for (int k = 0; k < 2; ++k) {
    World w = WorldOf(1, {{scripts[k], {1}}});
    w.characters.positions[1] = host::Place{1200.0f, 0.0f, 20.0f};
    Panel691 r(w);
    ExpectClean(r);
    const int s = r.SceneStarts().at(0);
    ends[k] = r.Calls("ScreenSetOverlayActive").back()->frame - s;
    const int arrival = 133 + static_cast<int>(std::sqrt(1200.0f * 1200.0f + 256.0f) / 6.0f) - 1;
    EXPECT_EQ(r.ProgramStarts(k == 0 ? 6 : 17).at(0) - s, arrival);
    // The end test (phase 1) sees the count the shot task (phase 0) left the
    // frame before; the script ends on the frame after the test passes.
    EXPECT_EQ(ends[k], arrival + (k == 0 ? 17 : 0) + 2) << "script " << scripts[k];
  }
}

// Scene D: the copies bounce for 40 frames and fade over the last 20.
TEST(SceneD, BouncingCopiesFadeOut) {
  Panel691 r(WorldOf(3, {{17, Characters(3)}}));
  ExpectClean(r);
  std::set<float> alphas;
  for (const host::Event* e : r.Calls("ModelSetPartAlpha")) {
    float a;
    std::memcpy(&a, &e->Words()[2], 4);
    alphas.insert(a);
  }
  EXPECT_TRUE(alphas.count(1.0f));
  EXPECT_TRUE(alphas.count(64.0f / 128.0f));  // countdown 10: 10 x 128 / 20
  EXPECT_EQ(r.Calls("SoundPlayItemEx").size(), 1u);
}

// Four entries play back to back, each beginning on the frame after the
// one before it ended.
TEST(Sequence, FourEntriesBackToBack) {
  Panel691 r(WorldOf(3, {{1, Characters(3)}, {9, Characters(2)}, {15, {3}}, {17, Characters(3)}}));
  ExpectClean(r);
  const auto starts = r.SceneStarts();
  ASSERT_EQ(starts.size(), 4u);
  EXPECT_EQ(r.Hits().size(), 3u);
  EXPECT_EQ(r.Calls("BattleHit").size(), 3u + 2u + 1u + 3u);
  // Each script ends on the frame after its end test passes (A at 238, B at
  // 225, C at 262: every shot has long arrived); the next scene begins on the
  // frame after that.
  EXPECT_EQ(starts[1] - starts[0], 240);
  EXPECT_EQ(starts[2] - starts[1], 227);
  EXPECT_EQ(starts[3] - starts[2], 264);
}

// ---------------------------------------------------------------------------
// Where the effect would fail as written.

TEST(Mends, NoEntryEndsAtOnce) {
  World w = WorldOf(3);
  w.panel.no_entries = true;
  Panel691 r(w);
  ExpectClean(r);
  EXPECT_TRUE(r.SceneStarts().empty());
  EXPECT_EQ(r.Calls("BattleHit").size(), 0u);
  EXPECT_EQ(r.Calls("ScreenSetOverlayActive").back()->frame, r.First("PanelRelease") + 1);
}

TEST(Mends, ScriptIndexOutsideTheTableIsSkipped) {
  Panel691 r(WorldOf(2, {{18, {1}}, {-3, {2}}, {9, Characters(2)}}));
  ExpectClean(r);
  EXPECT_EQ(r.SceneStarts().size(), 1u);
  EXPECT_EQ(r.Calls("BattleHit").size(), 2u);
}

TEST(Mends, LongEntryKeepsThirtyTwoCharacters) {
  std::vector<int> many;
  for (int k = 0; k < 40; ++k) many.push_back(1 + k % 32);
  Panel691 r(WorldOf(32, {{1, many}}));
  ExpectClean(r);
  EXPECT_EQ(r.Calls("BattleHit").size(), 32u);
}

TEST(Mends, CloseCharacterArrivesAtOnce) {
  for (int script : {1, 9}) {
    World w = WorldOf(1, {{script, {1}}});
    w.characters.positions[1] = host::Place{0.0f, -16.0f, 20.0f};  // its point 16 is the caster's bone 0
    Panel691 r(w);
    ExpectClean(r);
    EXPECT_EQ(r.Calls("BattleHit").size(), 1u);
    for (const host::Event* e : r.Calls("ModelSetMatrix")) EXPECT_EQ(e->Json().find("nan"), std::string::npos) << e->Json();
  }
}

TEST(Mends, RowOutsideTheImpactTablesTakesTheFirstRow) {
  for (int32_t row : {16425 - 1, 16431, 100000}) {
    World w = WorldOf(2, {{17, Characters(2)}});
    w.characters.row = row;
    Panel691 r(w);
    ExpectClean(r);
    EXPECT_EQ(r.ProgramStarts(31).size(), 2u) << "row " << row;
  }
  World w = WorldOf(2, {{16, Characters(2)}});
  w.characters.row = 16430;
  Panel691 r(w);
  ExpectClean(r);
  EXPECT_EQ(r.ProgramStarts(26).size(), 2u);
}

TEST(Mends, PanelIndexOutsideTheTableUsesTheFirstStrips) {
  World w = WorldOf(1);
  w.panel.index = 9;
  Panel691 r(w);
  ExpectClean(r);
  const auto& texts = r.host->Get<host::Panel>().texts;
  ASSERT_EQ(texts.size(), 1u);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(texts[0].bytes[k] == 0xff, k >= 3) << "result byte " << k;
}

// A shot whose task cannot start counts as finished. The probe is the
// effect with every free node of the task pool held while its first scene
// runs: that scene's shots start no task and hit no one, yet its end test
// passes and the next entry plays with its hit.
TEST(Mends, ShotsWithoutATaskCountAsFinished) {
  for (int script : {1, 9, 15, 16, 17}) {
    Panel691 r(WorldOf(4, {{script, Characters(3)}, {1, {4}}}), "panel_pool_probe");
    ExpectClean(r);
    EXPECT_EQ(r.SceneStarts().size(), 2u) << "script " << script;
    EXPECT_EQ(r.Hits(), (std::map<uint32_t, int>{{4u, 1}})) << "script " << script;
  }
}

// ---------------------------------------------------------------------------
// Both members, both builds.

TEST(SameTrace, SharedObjectAndDllOfBothMembers) {
  for (const char* name : fxtest::kFamilyMembers) {
    host::TraceTape traces[2];
    for (int dll = 0; dll < 2; ++dll) {
      Panel691 r(WorldOf(3, {{1, Characters(3)}, {17, Characters(3)}}), name, dll == 1);
      ASSERT_EQ(r.result.status, host::kEnded) << r.result.message;
      traces[dll] = r.host->Tape();
    }
    EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1])) << name;
  }
}

}  // namespace
