// Effect 0184 (the throw and bounce) played through the test host: the
// counter starts at 71 and counts every drawn frame; the target held from
// the start, thrown at 221 (motion 34), motion 73 at 240, let go at 261
// (motion 74); the hit in mode 6 at 251; two sprites a frame during the
// hops, each drawn for its 21 frames and its cache entry given back at the
// end; the end once the target is ready from 286; with 1, 3, 8 and 32
// targets, a pause that holds nothing, no target, and both builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/domains/characters/characters.h"
#include "tests/families/self_contained/solo_fixture.h"

namespace {

int At(const solo::Run& r, int c) { return r.loaded + c - 71; }

TEST(ThrowBounce, ThrowHopsHitAndTheEndOnceReady) {
  for (int targets : {1, 3, 8, 32}) {
    const std::string what = std::to_string(targets) + " targets";
    solo::Request rq{.plugin = "spell_0184", .targets = targets};
    rq.world.characters.ready_from = 1 + 300 - 71;
    rq.extra = 2;
    const solo::Run r = solo::Play(rq);
    solo::ExpectClean(r, what);
    ASSERT_EQ(r.loaded, 1) << what;
    // The caster's motion 184 at 71; the target's motions 34, 73 and 74.
    std::vector<std::pair<int, int>> motions;
    for (const host::Event* e : r.Calls("CharacterStartMotion")) motions.push_back({e->Int(0), e->Int(1)});
    EXPECT_EQ(motions, (std::vector<std::pair<int, int>>{{0, 184}, {1, 34}, {1, 73}, {1, 74}})) << what;
    EXPECT_EQ(r.H().FramesOf("CharacterStartMotion"),
              (std::vector<int>{At(r, 71), At(r, 221), At(r, 240), At(r, 261)})) << what;
    // The hit on all targets in mode 6 at 251.
    EXPECT_EQ(r.H().FramesOf("BattleHit"), std::vector<int>{At(r, 251)}) << what;
    EXPECT_EQ(r.Calls("BattleHit")[0]->Int(1), -5) << what;
    EXPECT_EQ(r.Calls("BattleHit")[0]->Int(2), 6) << what;
    // Sounds 0 and 1 at 131, 2 and 3 at 211.
    EXPECT_EQ(r.H().FramesOf("SoundPlay"), (std::vector<int>{At(r, 131), At(r, 131), At(r, 211), At(r, 211)}))
        << what;
    // Held from the start (attached at 0 and through the throw), let go at 261.
    const auto attaches = r.Calls("ActorAttachMatrix");
    ASSERT_EQ(attaches.size(), 1u + 20u + 1u) << what;
    EXPECT_EQ(attaches.front()->frame, 0) << what;
    EXPECT_EQ(attaches.back()->frame, At(r, 261)) << what;
    EXPECT_EQ(attaches.back()->Word(1), 0u) << what;
    EXPECT_TRUE(r.H().Get<host::Characters>().attached.empty()) << what;
    // Two sprites a hop frame (241 to 260), each drawn for 21 frames; their
    // 40 cache entries built once and given back by the end routine.
    EXPECT_EQ(r.Calls("PrimCacheBuildShape").size(), 40u) << what;
    EXPECT_EQ(r.Calls("PrimCacheBuildShape").size() + r.Calls("PrimCacheDraw").size(), 40u * 21u) << what;
    EXPECT_EQ(r.H().FramesOf("PrimCacheBuildShape").front(), At(r, 241)) << what;
    EXPECT_EQ(r.Calls("PrimCacheRelease").size(), 40u) << what;
    // The four programs from the start, released by the end routine.
    EXPECT_EQ(r.result().instances_started, 4) << what;
    // Ready from counter 300: the end there, reported on each later frame.
    EXPECT_EQ(r.result().end_frame, At(r, 300)) << what;
    EXPECT_EQ(r.result().finished_reports, 3) << what;
    EXPECT_EQ(r.H().FramesOf("CharacterIsReady").front(), At(r, 286)) << what;
  }
}

TEST(ThrowBounce, CountsThroughAPause) {
  solo::Request rq{.plugin = "spell_0184", .targets = 3};
  rq.world.scene.paused = {{100, 140}};
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "paused");
  EXPECT_EQ(r.result().end_frame, At(r, 286));
  EXPECT_EQ(r.H().FramesOf("BattleHit"), std::vector<int>{At(r, 251)});
}

TEST(ThrowBounce, NoTargetHoldsNothing) {
  solo::Request rq{.plugin = "spell_0184", .targets = 0};
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "no target");
  EXPECT_TRUE(r.Calls("ActorAttachMatrix").empty());
  EXPECT_EQ(r.result().end_frame, At(r, 286));
}

TEST(ThrowBounce, SharedObjectAndDllAgree) {
  for (int targets : {3, 32}) solo::ExpectSameTrace(solo::Request{.plugin = "spell_0184", .targets = targets, .extra = 2});
}

}  // namespace
