// Effect 0271 played through the test host: eight launches from the 50th
// frame 1 to 6 frames apart, each shot's impact on its 30th run and its
// trail drawn until its sprites run out, the burst's hit on all targets 35
// frames after the last launch, the trails' keys released at the end, and
// the same calls from both builds. Frames count from the set-up frame.
#include <gtest/gtest.h>

#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

host::World TrailWorld(int targets) {
  host::World w = BaseWorld(targets);
  w.resources.item_sprite_frames = 3;  // the trail texture draws
  return w;
}

PlayRun PlayIt(const host::World& w) { return Play("spell_0271", w); }

// The launch frames: each launch draws its spread once.
std::vector<int> Launches(const PlayRun& run) {
  std::vector<int> frames;
  for (const HostCall* c : run.Of("RandomFloatUpTo"))
    if (c->numbers.at(0) == 2.0f) frames.push_back(c->frame);
  return frames;
}

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, ShootsEightAndBurstsAfterTheLast) {
  const int n = GetParam();
  const PlayRun run = PlayIt(TrailWorld(n));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0271");

  const std::vector<int> launches = Launches(run);
  ASSERT_EQ(launches.size(), 8u);
  EXPECT_EQ(launches.front(), 50);
  for (size_t i = 1; i < launches.size(); ++i) {
    EXPECT_GE(launches[i] - launches[i - 1], 1);
    EXPECT_LE(launches[i] - launches[i - 1], 6);
  }

  // Each shot's impact program starts on its 30th run, counted from the
  // frame of its launch.
  std::vector<int> impacts;
  const auto starts = run.Of("PppInstanceStart");
  for (const HostCall* c : starts)
    if (c->args.find("program:2") != std::string::npos) impacts.push_back(c->frame);
  ASSERT_EQ(impacts.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(impacts[i], launches[i] + 29) << i;

  // The trails draw from each shot's second run until 15 runs after its
  // impact (its sprites 15, 14, ... 0); nothing on the first.
  const std::vector<int> pushes = run.FramesOf("RecordPush");
  ASSERT_FALSE(pushes.empty());
  EXPECT_EQ(pushes.front(), launches.front() + 1);
  EXPECT_LE(pushes.back(), launches.back() + 29 + 14);
  EXPECT_EQ(run.FramesOf("RecordPop"), pushes);

  // One hit on all targets from the burst, 35 frames after the last launch,
  // with its sound.
  EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{launches.back() + 35});
  EXPECT_EQ(run.Of("BattleHit").front()->Text(), "BattleHit[0,-5,0]");

  // 32 write indices x 16 sprite numbers released when the end starts.
  const auto releases = run.FramesOf("PrimCacheRelease");
  ASSERT_EQ(releases.size(), 32u * 16u);
  EXPECT_EQ(releases.front(), releases.back());
  EXPECT_LT(releases.back(), run.EndReport());
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

TEST(Spell0271, WithoutTargetsNoShots) {
  const PlayRun run = PlayIt(TrailWorld(0));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(Launches(run).empty());
  EXPECT_TRUE(run.Of("BattleHit").empty());
  EXPECT_EQ(run.strikes.size(), 1u);
}

TEST(Spell0271, SharedObjectAndDllAgree) {
  for (int n : {1, 8}) {
    Request rq;
    rq.plugin = "spell_0271";
    rq.world = TrailWorld(n);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
