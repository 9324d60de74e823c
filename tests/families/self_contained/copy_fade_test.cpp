// Effects 0703 and 0701 (the actor-copy fade) played through the test host:
// the hit and sound 0 on the first frame the host sets bit 0 of the effect
// flags, the copy's offsets growing to 64 and back to 0, the end when the
// program has finished, with 1, 3, 8 and 32 targets, in both builds.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/families/self_contained/solo_fixture.h"

namespace {

struct Twin {
  const char* plugin;
  int program;
};
constexpr Twin kTwins[] = {{"spell_0703", 0}, {"spell_0701", 2}};

// The copy's offset on counters 1 to 45: c * 64 / 15 up to 64 at 15, then
// 64 - (c - 15) * 64 / 30 back to 0 at 45.
constexpr int kOffsets[45] = {4,  8,  12, 17, 21, 25, 29, 34, 38, 42, 46, 51, 55, 59, 64, 62, 60, 58, 56, 54, 52, 50, 47,
                              45, 43, 41, 39, 37, 35, 32, 30, 28, 26, 24, 22, 20, 18, 15, 13, 11, 9,  7,  5,  3,  0};

// (frame relative to the hit, b, c) of every offset call.
std::vector<std::array<int, 3>> Offsets(const solo::Run& r, int hit) {
  std::vector<std::array<int, 3>> out;
  for (const host::Event* e : r.Calls("ActorCopySetOffsets"))
    out.push_back({e->frame - r.loaded - hit, e->Int(3), e->Int(4)});
  return out;
}

TEST(CopyFade, HitOnTheFlaggedFrameOffsetsThereAndBackEndWithTheProgram) {
  for (const Twin& t : kTwins)
    for (int targets : {1, 3, 8, 32}) {
      const std::string what = std::string(t.plugin) + " with " + std::to_string(targets) + " targets";
      solo::Request rq{.plugin = t.plugin, .targets = targets};
      rq.world.characters.effect_flags_from = 12;
      rq.world.particles.lifetime = 60;
      rq.extra = 2;
      const solo::Run r = solo::Play(rq);
      solo::ExpectClean(r, what);
      ASSERT_GE(r.loaded, 0) << what;
      const int hit = 12 - r.loaded;
      // One hit on all targets (-5, mode 0) and sound 0, on the flagged frame.
      ASSERT_EQ(r.Frames("BattleHit"), std::vector<int>{hit}) << what;
      EXPECT_EQ(r.Calls("BattleHit")[0]->Int(1), -5) << what;
      EXPECT_EQ(r.Calls("BattleHit")[0]->Int(2), 0) << what;
      EXPECT_EQ(r.Frames("SoundPlay"), std::vector<int>{hit}) << what;
      // Offsets on counters 1 to 45 (4 first, 64 at 15, 62 at 16, 0 at 45),
      // none after.
      std::vector<std::array<int, 3>> want;
      for (int c = 1; c <= 45; ++c) want.push_back({c, -kOffsets[c - 1], kOffsets[c - 1]});
      EXPECT_EQ(Offsets(r, hit), want) << what;
      // The one program at the target's point 16, started at start, stepped
      // from the hit: its 60th step finishes it; the copy ends once, the end
      // is reported on that frame and on each until the host ends it.
      EXPECT_EQ(fxtest::ProgramStarts(r.H(), t.program), std::vector<int>{0}) << what;
      EXPECT_EQ(r.H().CallsTo("PppInstanceStart").size(), 1u) << what;
      EXPECT_EQ(r.Frames("ActorCopyEnd"), std::vector<int>{hit + 59}) << what;
      EXPECT_EQ(r.result().end_frame - r.loaded, hit + 59) << what;
      EXPECT_EQ(r.result().finished_reports, 3) << what;
      // The copy buffer lies in the manager's buffer.
      const auto allocs = r.Calls("PppManagerAlloc");
      ASSERT_EQ(allocs.size(), 1u) << what;
      EXPECT_EQ(allocs[0]->Int(2), 0x4000 + 1024) << what;
      EXPECT_NE(allocs[0]->result.lo, 0u) << what;
    }
}

TEST(CopyFade, FlagOnTheFirstLoadedFrameAndAShortProgram) {
  for (const Twin& t : kTwins) {
    // Flag set from the start: the hit on the first loaded frame, offset 4
    // one frame later; a 30-step program ends the effect before the offsets
    // are back at 0, and the ended copy is not moved again.
    solo::Request rq{.plugin = t.plugin, .targets = 3};
    rq.extra = 3;
    const solo::Run r = solo::Play(rq);
    solo::ExpectClean(r, t.plugin);
    EXPECT_EQ(r.Frames("BattleHit"), std::vector<int>{0}) << t.plugin;
    const auto offs = Offsets(r, 0);
    ASSERT_FALSE(offs.empty());
    EXPECT_EQ(offs.front(), (std::array<int, 3>{1, -4, 4})) << t.plugin;
    EXPECT_EQ(offs.back()[0], 29) << t.plugin;
    EXPECT_EQ(r.Frames("ActorCopyEnd"), std::vector<int>{29}) << t.plugin;
    EXPECT_EQ(r.H().FramesOf("ActorCopyUpdate").back() - r.loaded, 29) << t.plugin;
  }
}

TEST(CopyFade, NothingBeforeTheFlagAndOneLoadRequest) {
  // While the group is busy nothing runs; the load request (mode 1) goes out
  // once, however long the load state stays 0; nothing is drawn or counted
  // before the flag.
  solo::Request rq{.plugin = "spell_0703", .targets = 1};
  rq.world.characters.effect_flags_from = 40;
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "spell_0703");
  const auto requests = r.Calls("EffectLoadRequest");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]->Int(1), 1);
  EXPECT_EQ(r.H().FramesOf("PppInstanceStep").front(), 40);
  EXPECT_EQ(r.H().FramesOf("BattleHit"), std::vector<int>{40});
}

TEST(CopyFade, NoTargetMakesNoCopy) {
  solo::Request rq{.plugin = "spell_0701", .targets = 0};
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "spell_0701");
  EXPECT_TRUE(r.Calls("ActorCopyBegin").empty());
  EXPECT_TRUE(r.Calls("ActorGetPointPosition").empty());
  EXPECT_EQ(r.Frames("BattleHit").size(), 1u);
}

TEST(CopyFade, SharedObjectAndDllAgree) {
  for (const Twin& t : kTwins)
    for (int targets : {3, 32}) {
      solo::Request rq{.plugin = t.plugin, .targets = targets};
      rq.world.characters.effect_flags_from = 5;
      rq.world.particles.lifetime = 60;
      rq.extra = 2;
      solo::ExpectSameTrace(rq);
    }
}

}  // namespace
