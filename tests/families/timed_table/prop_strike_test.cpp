// The prop strike effects 0686 and 0443: the listed characters struck one
// after another from table frame 75, each strike hitting on its 15th frame
// and opening the next; once the last has ended the screen comes back, the
// column and orb fade and the prop fades out; 0443's caster motion near the
// end of the strikes.
#include "tests/families/timed_table/play_fixture.h"

#include "host/host.h"
#include "tests/common/play.h"

namespace timed {
namespace {

constexpr int kLoaded = 2;

std::vector<int> StartsOfProgram(host::HostCore& h, int program) {
  std::vector<int> out;
  for (const host::PppInstanceInfo& in : h.Get<host::Particles>().Instances())
    if (in.program_index == program) out.push_back(in.start_frame);
  return out;
}

// Strike n (0 first) hits in table frame 89 + 14 n.
std::map<int, std::vector<int>> ExpectedHits(int n) {
  std::map<int, std::vector<int>> out;
  for (int i = 0; i < n; ++i) out[i + 1] = {kLoaded + 89 + 14 * i};
  return out;
}

void ExpectPropGivenBack(const Played& p) {
  EXPECT_EQ(ArgsOf(*p.host, "ActorRestore"), (std::vector<std::string>{"[\"object:12309.0\"]"}));
  EXPECT_EQ(ArgsOf(*p.host, "ExtraResourceReleasePart"), (std::vector<std::string>{"[12309,1]"}));
  EXPECT_TRUE(p.host->Get<host::Resources>().parts_held.empty());
}

class PropStrikeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PropStrikeTest, EachListedCharacterIsStruckOnce) {
  const std::string name = GetParam();
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    Played p = Play(name, {.world = WorldWithTargets(n)});
    ExpectCleanEnd(p);
    ASSERT_EQ(p.loaded, kLoaded);
    const int l = kLoaded;
    host::HostCore& h = p.H();
    EXPECT_EQ(HitFrames(h), ExpectedHits(n));
    EXPECT_EQ(StartsOfProgram(h, 1), std::vector<int>(n, l + 75)) << "every strike's program starts at frame 75";
    // Each strike sounds when it opens and is released 34 frames later.
    std::vector<std::pair<int, int>> sounds = {{l + 4, 0}};  // the table frame reads 5 after the step of frame 4
    for (int i = 0; i < n; ++i) sounds.push_back({l + 75 + 14 * i, 1});
    EXPECT_EQ(SoundsPlayed(p), sounds);
    const int last_release = l + 75 + 14 * (n - 1) + 34;
    for (const host::Event* e : h.CallsTo("PppInstanceStart")) {
      const auto releases = FramesWithWord(h, "PppInstanceRelease", 0, e->Words()[0]);
      ASSERT_FALSE(releases.empty());
      EXPECT_LE(releases.back(), p.result.end_frame);
    }
    // The prop fades from the last strike's end; the column and orb, from
    // the next frame, in 31 frames.
    const auto fades = h.FramesOf("ActorFadeTo");
    ASSERT_FALSE(fades.empty());
    EXPECT_EQ(fades.front(), last_release);
    EXPECT_EQ(p.result.end_frame, last_release + 31);
    EXPECT_EQ(h.FramesOf("ObjectCreate"), (std::vector<int>{l + 15}));
    EXPECT_EQ(PropMotions(h), (std::vector<int>{177, 187, 188}));
    EXPECT_EQ(h.world().scene.flags & 4u, 0u);
    ExpectPropGivenBack(p);
  }
}

TEST_P(PropStrikeTest, AnEmptyListEndsTheStrikesAtOnce) {
  host::World w;
  w.battle.character_list.clear();
  w.battle.targets.clear();
  Played p = Play(GetParam(), {.world = w});
  ExpectCleanEnd(p);
  EXPECT_TRUE(HitFrames(p.H()).empty());
  EXPECT_EQ(p.H().FramesOf("ActorFadeTo").front(), kLoaded + 75) << "the fade starts in frame 75";
  EXPECT_EQ(p.result.end_frame, kLoaded + 75 + 31);
  ExpectPropGivenBack(p);
}

INSTANTIATE_TEST_SUITE_P(Twins, PropStrikeTest, ::testing::Values("spell_0686", "spell_0443"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

TEST(Spell0686Test, TheScreenIsDimmedAndRestored) {
  Played p = Play("spell_0686", {.world = WorldWithTargets(3)});
  ExpectCleanEnd(p);
  const host::World fresh;
  const host::World& w = p.H().world();
  EXPECT_EQ(w.camera.screen_level, fresh.camera.screen_level);
  EXPECT_EQ(w.camera.screen_param_a, fresh.camera.screen_param_a);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.camera.screen_params3[i], fresh.camera.screen_params3[i]);
  EXPECT_NEAR(ScreenFactorProduct(p.H()), 1.0, 1e-5);
  EXPECT_EQ(p.H().FramesOf("SceneFlagsSet"), (std::vector<int>{kLoaded + 15}));
  // Brightening starts after the last strike (released in table frame 137);
  // its 20th step would pass 1.0 and ends the row.
  EXPECT_EQ(p.H().FramesOf("SceneFlagsClear"), (std::vector<int>{kLoaded + 137 + 20}));
}

TEST(Spell0443Test, OnlyColoursAreDimmed) {
  Played p = Play("spell_0443", {.world = WorldWithTargets(3)});
  ExpectCleanEnd(p);
  EXPECT_EQ(p.H().CountCalls("ScreenGetParams3"), 0);
  EXPECT_EQ(p.H().CountCalls("ScreenApplyFactors"), 0);
  EXPECT_EQ(p.H().CountCalls("ScreenSetLevel"), 0);
  EXPECT_GT(p.H().CountCalls("ColorFactorsSet"), 30);
  EXPECT_EQ(p.H().world().scene.flags & 4u, 0u);
}

TEST(Spell0443Test, TheCasterMotionNearTheEndOfTheStrikes) {
  struct Case {
    int characters;
    int motion_frame;  // table frame
  };
  // With the last strike but one; with the only strike; with the hits'
  // start for an empty list.
  const Case cases[] = {{0, 75}, {1, 75}, {2, 75}, {3, 89}, {8, 89 + 14 * 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.characters);
    Played p = Play("spell_0443", {.world = WorldWithTargets(c.characters)});
    ExpectCleanEnd(p);
    EXPECT_EQ(ArgsOf(p.H(), "CharacterStartMotion"), (std::vector<std::string>{"[0,114]"}));
    EXPECT_EQ(p.H().FramesOf("CharacterStartMotion"), (std::vector<int>{kLoaded + c.motion_frame}));
  }
}

TEST(Spell0443Test, BothBuildsTraceTheSame) {
  const host::TraceTape so = Play("spell_0443", {.world = WorldWithTargets(8)}).Tape();
  Played dll = Play("spell_0443", {.world = WorldWithTargets(8), .dll = true});
  ExpectCleanEnd(dll);
  EXPECT_TRUE(fxtest::SameTrace(so, dll.Tape()));
}

}  // namespace
}  // namespace timed
