// The playthrough README.md shows, as code that is compiled and run: effect
// 0412 at two targets. The lines between the marks stand in the README word
// for word (tests/layout/readme_example.sh compares them), so the README's
// numbers are the ones this play gives.
#include <gtest/gtest.h>

#include <vector>

#include "host/host.h"
#include "tests/common/play.h"

namespace {

TEST(ReadmeExample, Spell0412AtTwoTargets) {
  // README example begin
  fxtest::PlayRequest rq{.plugin = "spell_0412", .world = fxtest::WorldWithTargets(2)};
  fxtest::Played p = fxtest::PlayPlugin(rq);  // tests/common/play.h
  EXPECT_EQ(p.result.end_frame, 83);
  // One hit on each target, R + 1 = 21 frames apart, each reported as its slot starts.
  EXPECT_EQ(p.H().FramesOf("BattleHit"), (std::vector<int>{3, 24}));
  EXPECT_EQ(p.H().CallsTo(host::Routine::BattleHit).back()->Int("target"), 2);
  // Each hit's sound at its slot's point, as the hit is reported.
  const std::vector<const host::Event*> sounds = p.H().CallsTo(host::Routine::SoundPlayAt);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0]->frame, 3);
  EXPECT_EQ(sounds[0]->Int("pitch"), 256);
  // README example end
}

}  // namespace
