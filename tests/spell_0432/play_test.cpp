// Effect 0432 played through the test host: the script's sounds and cues on
// their frames, the blade drawn 64 times and then cleared, one impact and one
// hit per target when its shot arrives (program 1 at point 6 for the listed
// kinds, program 2 at the caster's height otherwise), and the same calls from
// the shared object and the DLL. Script frame n is fixture frame n + 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {

constexpr int kFirst = 1;  // fixture frame of the script's frame 0

// Targets 1..n; every third of them (1, 4, 7, ...) of a listed kind, and
// target 2 one the host flags as large.
host::World ShotWorld(int n) {
  host::World w = BaseWorld(n);
  for (int c = 1; c <= n; c += 3) w.characters.kinds[c] = 4232;
  w.characters.large_characters = {2};
  return w;
}

bool Listed(int c) { return (c - 1) % 3 == 0 || c == 2; }

PlayRun PlayIt(const host::World& w) { return Play("spell_0432", w); }

class Shots : public ::testing::TestWithParam<int> {};

TEST_P(Shots, ImpactAndHitPerTargetWhenItsShotArrives) {
  const int n = GetParam();
  const host::World w = ShotWorld(n);
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;

  const auto sounds = run.Of("SoundPlay");
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0]->frame, kFirst + 10);
  EXPECT_EQ(sounds[0]->item, 0);
  EXPECT_EQ(sounds[1]->frame, kFirst + 101);
  EXPECT_EQ(sounds[1]->item, 2);

  // The two script cues and one cue per impact on its first step.
  std::vector<std::pair<int, std::string>> cues;
  for (const HostCall* c : run.Of("ResourceItemInstall")) cues.push_back({c->frame, c->args});
  ASSERT_EQ(cues.size(), static_cast<size_t>(n + 2));
  EXPECT_EQ(cues.front(), (std::pair<int, std::string>{kFirst + 33, "[7,0,\"item:9.2\"]"}));
  EXPECT_EQ(cues.back(), (std::pair<int, std::string>{kFirst + 125, "[7,2,\"item:9.2\"]"}));

  // The blade: 64 draws from its start on, then cleared.
  const std::vector<int> draws = run.FramesOf("PrimCacheMakeKey");
  ASSERT_EQ(draws.size(), 64u);
  EXPECT_EQ(draws.front(), kFirst + 33);
  EXPECT_EQ(draws.back(), kFirst + 33 + 63);
  const auto begins = run.Of("PrimOwnerBegin");
  ASSERT_FALSE(begins.empty());
  EXPECT_EQ(begins.back()->frame, kFirst + 33 + 64);
  EXPECT_EQ(begins.back()->args.substr(begins.back()->args.size() - 5), ",0,0]");

  const Vec3 c = Position(w, 0);
  const float h = HeightY(w, 0);
  std::vector<const Strike*> impacts;
  for (const Strike& s : run.strikes)
    if (s.program == 1 || s.program == 2) impacts.push_back(&s);
  ASSERT_EQ(impacts.size(), static_cast<size_t>(n));
  const auto hits = run.Of("BattleHit");
  ASSERT_EQ(hits.size(), static_cast<size_t>(n));
  EXPECT_EQ(run.HitsPerTarget().size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const Strike& s = *impacts[i];
    const int t = i + 1;
    const std::string at = "target " + std::to_string(t);
    EXPECT_EQ(s.user, t) << at;
    const Vec3 p = Position(w, t);
    const float d = std::sqrt((p.x - c.x) * (p.x - c.x) + (p.z - c.z) * (p.z - c.z));
    EXPECT_EQ(s.first_step, kFirst + 36 + static_cast<int>((d + 10.0f) / 20.0f)) << at;
    EXPECT_EQ(s.program, Listed(t) ? 1 : 2) << at;
    const float y = Listed(t) ? std::min(Point(w, t, 6).y, h - 1.0f) : h - 1.0f;
    EXPECT_FLOAT_EQ(s.base.y, y) << at;
    EXPECT_FLOAT_EQ(s.base.x, p.x) << at;
    EXPECT_FLOAT_EQ(s.base.z, p.z) << at;
    int hit_frame = -1;
    for (const HostCall* hc : hits)
      if (static_cast<int>(hc->words[1]) == t) hit_frame = hc->frame;
    EXPECT_EQ(hit_frame, s.first_step) << at;
  }
  EXPECT_GE(run.EndReport(), kFirst + 125);
  EXPECT_GE(run.EndReport(), run.LastRelease());
}

INSTANTIATE_TEST_SUITE_P(Targets, Shots, ::testing::Values(1, 3, 8, 32));

// A target 190 units away at the caster's height: its impact starts 10
// frames after the shots, on the frame its shot reaches it.
TEST(Spell0432, ImpactStartsWhenTheShotArrives) {
  host::World w = BaseWorld(1);
  w.characters.positions[0] = host::Place{0.0f, 0.0f, 0.0f};
  w.characters.positions[1] = host::Place{0.0f, -40.0f, 190.0f};
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  ASSERT_EQ(run.Of("BattleHit").size(), 1u);
  EXPECT_EQ(run.Of("BattleHit")[0]->frame, kFirst + 36 + 10);
}

TEST(Spell0432, SharedObjectAndDllMakeTheSameCalls) {
  for (int n : {3, 32}) {
    Request rq;
    rq.plugin = "spell_0432";
    rq.world = ShotWorld(n);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
