// Effect 0351: bolts from the flagged targets into the gather point, the
// flagged targets' hit 40 frames after the bolts have gathered, the
// unflagged targets' hit at once; every target hit exactly once, the screen
// and the prop given back.
#include "tests/families/timed_table/play_fixture.h"

#include <algorithm>

#include "host/host.h"
#include "tests/common/play.h"

namespace timed {
namespace {

constexpr int kLoaded = 2;

host::World Flagged(int targets, std::vector<int> flagged) {
  host::World w = WorldWithTargets(targets);
  for (int t : flagged) w.battle.hit_flag_words[t] = 1;
  return w;
}

std::vector<int> StartsOfProgram(host::HostCore& h, int program) {
  std::vector<int> out;
  for (const host::PppInstanceInfo& in : h.Get<host::Particles>().Instances())
    if (in.program_index == program) out.push_back(in.start_frame);
  return out;
}

void ExpectGivenBack(const Played& p) {
  const host::World& w = p.host->world();
  EXPECT_EQ(w.camera.screen_level, host::World{}.camera.screen_level);
  EXPECT_NEAR(ScreenFactorProduct(*p.host), 1.0, 1e-5);
  EXPECT_EQ(w.scene.flags & 4u, 0u);
  EXPECT_EQ(ArgsOf(*p.host, "ActorRestore"), (std::vector<std::string>{"[\"object:12309.0\"]"}));
  EXPECT_EQ(ArgsOf(*p.host, "ExtraResourceReleasePart"), (std::vector<std::string>{"[12309,1]"}));
  EXPECT_TRUE(p.host->Get<host::Resources>().parts_held.empty());
}

TEST(Spell0351Test, ThreeFlaggedTargets) {
  Played p = Play("spell_0351", {.world = Flagged(3, {1, 2, 3})});
  ExpectCleanEnd(p);
  ASSERT_EQ(p.loaded, kLoaded);
  const int l = kLoaded;
  host::HostCore& h = p.H();
  EXPECT_EQ(StartsOfProgram(h, 0), (std::vector<int>{l})) << "overhead";
  EXPECT_EQ(StartsOfProgram(h, 1), (std::vector<int>{l + 20})) << "point";
  EXPECT_EQ(StartsOfProgram(h, 2), (std::vector<int>{l + 135, l + 150, l + 165})) << "impacts";
  EXPECT_EQ(StartsOfProgram(h, 3).front(), l + 135) << "bolts";
  EXPECT_EQ(StartsOfProgram(h, 4), (std::vector<int>{l + 135})) << "gather";
  EXPECT_EQ(h.FramesOf("CharacterPlayHitReaction"), (std::vector<int>{l + 135, l + 150, l + 165}));
  EXPECT_EQ(h.FramesOf("ObjectCreate"), (std::vector<int>{l + 35}));
  EXPECT_EQ(PropMotions(h), (std::vector<int>{177, 187, 188}));
  // The hits come together, 40 frames after the last bolt is at 0.9 of its
  // path (18 frames after its start).
  const auto hits = HitFrames(h);
  ASSERT_EQ(hits.size(), 3u);
  const int hit = hits.at(1).at(0);
  EXPECT_EQ(hits, (std::map<int, std::vector<int>>{{1, {hit}}, {2, {hit}}, {3, {hit}}}));
  EXPECT_GE(hit, l + 165 + 17 + 39);
  EXPECT_LE(hit, l + 165 + 18 + 39);
  const auto sounds = SoundsPlayed(p);
  EXPECT_EQ(sounds.front(), (std::pair<int, int>{l, 0}));
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), std::pair<int, int>{hit - 39, 2}), 1) << "gather sound";
  ExpectGivenBack(p);
}

TEST(Spell0351Test, EveryTargetIsHitOnce) {
  struct Case {
    int targets;
    std::vector<int> flagged;
    std::map<int, int> unflagged_hit;  // target -> table frame of its hit
  };
  const Case cases[] = {
      {.targets = 1, .flagged = {1}, .unflagged_hit = {}},
      {.targets = 1, .flagged = {}, .unflagged_hit = {{1, 135}}},
      {.targets = 3, .flagged = {2}, .unflagged_hit = {{1, 135}, {3, 165}}},
      // Targets after the third have no rows of their own.
      {.targets = 8, .flagged = {1, 3, 5}, .unflagged_hit = {{2, 150}, {4, 165}, {6, 165}, {7, 165}, {8, 165}}},
      {.targets = 4, .flagged = {4}, .unflagged_hit = {{1, 135}, {2, 150}, {3, 165}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.targets << " targets, " << c.flagged.size() << " flagged");
    Played p = Play("spell_0351", {.world = Flagged(c.targets, c.flagged)});
    ExpectCleanEnd(p);
    const auto hits = HitFrames(p.H());
    EXPECT_EQ(static_cast<int>(hits.size()), c.targets);
    int flagged_frame = -1;
    for (const auto& [target, frames] : hits) {
      SCOPED_TRACE(target);
      ASSERT_EQ(frames.size(), 1u) << "one hit";
      auto it = c.unflagged_hit.find(target);
      if (it != c.unflagged_hit.end()) {
        EXPECT_EQ(frames[0], kLoaded + it->second);
      } else {
        if (flagged_frame < 0) flagged_frame = frames[0];
        EXPECT_EQ(frames[0], flagged_frame) << "the flagged targets are hit together";
      }
    }
    ExpectGivenBack(p);
  }
}

TEST(Spell0351Test, AFlaggedFourthTargetAloneIsHitWithoutABolt) {
  // No bolt to wait for: the hit counter runs from table frame 135.
  Played p = Play("spell_0351", {.world = Flagged(4, {4})});
  ExpectCleanEnd(p);
  EXPECT_TRUE(StartsOfProgram(p.H(), 3).empty());
  EXPECT_EQ(HitFrames(p.H()).at(4), (std::vector<int>{kLoaded + 135 + 39}));
}

TEST(Spell0351Test, NoTargetFlagged) {
  // Each hit from its impact row; no bolt; the screen comes back after
  // table frame 220 over 20 frames, which ends the table.
  for (int n : {0, 3}) {
    SCOPED_TRACE(n);
    Played p = Play("spell_0351", {.world = Flagged(n, {})});
    ExpectCleanEnd(p);
    std::map<int, std::vector<int>> expected;
    for (int t = 1; t <= n; ++t) expected[t] = {kLoaded + 135 + 15 * (t - 1)};
    EXPECT_EQ(HitFrames(p.H()), expected);
    EXPECT_TRUE(StartsOfProgram(p.H(), 3).empty());
    EXPECT_EQ(p.H().FramesOf("SceneFlagsClear"), (std::vector<int>{kLoaded + 241}));
    EXPECT_EQ(p.result.end_frame, kLoaded + 241);
    EXPECT_EQ(p.H().FramesOf("ActorFadeTo").front(), kLoaded + 186) << "the prop fades after frame 185";
    ExpectGivenBack(p);
  }
}

TEST(Spell0351Test, BothBuildsTraceTheSame) {
  const host::TraceTape so = Play("spell_0351", {.world = Flagged(8, {1, 3, 5})}).Tape();
  Played dll = Play("spell_0351", {.world = Flagged(8, {1, 3, 5}), .dll = true});
  ExpectCleanEnd(dll);
  EXPECT_TRUE(fxtest::SameTrace(so, dll.Tape()));
}

}  // namespace
}  // namespace timed
