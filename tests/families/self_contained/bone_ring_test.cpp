// Effect 0707 (the bone ring) played through the test host: the motion
// chain 200, 201 (90 frames), 202, a ring program every 8 frames from frame 5
// while a record is free, the parts hidden and shown, every record released
// on the frame the end is reported, a pause, and both builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host.h"
#include "tests/families/self_contained/solo_fixture.h"

namespace {

std::vector<int> Every8From5(int last) {
  std::vector<int> v;
  for (int f = 5; f <= last; f += 8) v.push_back(f);
  return v;
}

TEST(BoneRing, SpawnsEveryEightFramesWhileRecordsAreFreeAndEndsWhenMotion202RunsOut) {
  for (int targets : {1, 3, 8, 32}) {
    const std::string what = std::to_string(targets) + " targets";
    solo::Request rq{.plugin = "spell_0707", .targets = targets};
    const solo::Run r = solo::Play(rq);
    solo::ExpectClean(r, what);
    // Motions of 30 frames: 200 at 0, 201 at 30, 202 after 90 frames of 201
    // at 120, run out at 149: the end, once.
    std::vector<int> motions;
    for (const host::Event* e : r.Calls("CharacterStartMotion")) motions.push_back(e->Int(1));
    EXPECT_EQ(motions, (std::vector<int>{200, 201, 202})) << what;
    EXPECT_EQ(r.Frames("CharacterStartMotion"), (std::vector<int>{0, 30, 120})) << what;
    EXPECT_EQ(r.result().end_frame - r.loaded, 149) << what;
    EXPECT_EQ(r.result().finished_reports, 1) << what;
    // 30-step programs: every spawn finds a record free (finished ones are
    // released before a new start in them); sound 0 with the first.
    EXPECT_EQ(r.Frames("PppInstanceStart"), Every8From5(149)) << what;
    EXPECT_EQ(r.Frames("SoundPlay"), std::vector<int>{5}) << what;
    // The records still held at the end are released on the frame of the report.
    EXPECT_EQ(fxtest::LastRelease(r.H()) - r.loaded, 149) << what;
    // Parts 0 and 3 hidden at frame 0; part 0 shown again at the end, 3 stays hidden.
    EXPECT_EQ(r.Frames("ActorSetPartVisible"), (std::vector<int>{0, 0, 149, 149})) << what;
    EXPECT_EQ(r.H().Get<host::Characters>().part_visible.at({"actor:0", 0}), 1) << what;
    EXPECT_EQ(r.H().Get<host::Characters>().part_visible.at({"actor:0", 3}), 0) << what;
    EXPECT_EQ(r.Frames("CharacterSetState"), std::vector<int>{149}) << what;
  }
}

TEST(BoneRing, AllRecordsActiveSpawnNothingButTheSoundPlays) {
  // Programs that never end: sixteen spawns fill the records, the later
  // spawn frames make nothing; all sixteen are released at the end.
  solo::Request rq{.plugin = "spell_0707", .targets = 3};
  rq.world.particles.lifetime = host::ParticlesWorld::kNever;
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "never-ending programs");
  std::vector<int> want = Every8From5(149);
  want.resize(16);
  EXPECT_EQ(r.Frames("PppInstanceStart"), want);
  EXPECT_EQ(r.result().instances_released, 16);
  EXPECT_EQ(r.Frames("SoundPlay"), std::vector<int>{5});
}

TEST(BoneRing, APauseHoldsTheTimelineAndTheCounters) {
  // Ten paused frames: no spawn and no motion start in them, and the end
  // comes ten frames later.
  solo::Request rq{.plugin = "spell_0707", .targets = 3};
  rq.world.scene.paused = {{20, 29}};
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "paused");
  EXPECT_EQ(r.result().end_frame - r.loaded, 159);
  for (int f : r.H().FramesOf("PppInstanceStart")) EXPECT_TRUE(f < 20 || f > 29) << f;
  EXPECT_EQ(r.Frames("PppInstanceStart").size(), Every8From5(149).size());
}

TEST(BoneRing, SharedObjectAndDllAgree) {
  for (int targets : {3, 32}) solo::ExpectSameTrace(solo::Request{.plugin = "spell_0707", .targets = targets});
}

}  // namespace
