// Effect 0200 played through the test host: the dash to its point beside
// the first target, the four bursts and their hits, the 40-frame wait after
// the dash and the way home, the sounds on the caster, the end only once the
// caster's list and its way home are done, and the same calls from both
// builds. Frames count from the set-up frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

PlayRun PlayIt(const host::World& w) { return Play("spell_0200", w); }

struct CasterMoves {
  std::vector<int> frames;
  std::vector<std::vector<float>> at;
};
CasterMoves Caster(const PlayRun& run) {
  CasterMoves m;
  for (const HostCall* c : run.Of("CharacterSetPosition"))
    if (c->words[0] == 0) {
      m.frames.push_back(c->frame);
      m.at.push_back(c->floats);
    }
  return m;
}

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, DashesBurstsAndReturns) {
  const int n = GetParam();
  const host::World w = BaseWorld(n);
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0200");

  // The bursts: program 0 around the first target, each hitting it on its
  // first step, the last one with mode 0.
  std::vector<std::string> hits;
  for (const HostCall* h : run.Of("BattleHit")) hits.push_back(h->Text());
  EXPECT_EQ(hits, (std::vector<std::string>{"BattleHit[0,1,8]", "BattleHit[0,1,8]", "BattleHit[0,1,8]",
                                            "BattleHit[0,1,0]"}));
  EXPECT_EQ(run.FramesOf("BattleHit"), (std::vector<int>{14, 19, 31, 36}));
  ASSERT_EQ(run.strikes.size(), 4u);
  const Vec3 t = Position(w, 1);
  const float middle_y = Point(w, 1, 6).y;
  for (const Strike& s : run.strikes) {
    EXPECT_EQ(s.program, 0);
    EXPECT_NEAR(s.base.x, t.x, 1e-5);
    EXPECT_NEAR(s.base.y, middle_y, 1e-5);
    EXPECT_NEAR(s.base.z, t.z, 1e-5);
    EXPECT_NEAR(s.scale.x, 0.15f, 1e-7);
  }

  // The dash on 1 to 30 to a point on the ground 30 units from the target,
  // the way home on 71 to 94 after 40 frames of wait.
  const CasterMoves m = Caster(run);
  std::vector<int> want = FrameRange(1, 30);
  for (int f : FrameRange(71, 94)) want.push_back(f);
  ASSERT_EQ(m.frames, want);
  const std::vector<float>& dash_end = m.at[29];
  EXPECT_EQ(dash_end[1], 0.0f);
  EXPECT_NEAR(std::hypot(dash_end[0] - t.x, dash_end[2] - t.z), 30.0f, 1e-3);
  // On the caster's side of the target, on the line between them.
  const Vec3 c = Position(w, 0);
  EXPECT_NEAR(std::hypot(dash_end[0] - c.x, dash_end[2] - c.z), std::hypot(t.x - c.x, t.z - c.z) - 30.0f, 1e-3);
  const auto homes = run.Of("CharacterGetHomePosition");
  ASSERT_EQ(homes.size(), 1u);
  EXPECT_EQ(homes[0]->frame, 30);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(m.at.back()[k], homes[0]->floats[k]);

  // Two positional sounds on the caster, 13 frames apart.
  const auto sounds = run.Of("SoundPlayAt");
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0]->item, 1);
  EXPECT_EQ(sounds[1]->item, 0);
  EXPECT_EQ(sounds[1]->frame - sounds[0]->frame, 13);
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

// The end waits for the later of the caster's list (four motions) and its
// way home (there on 94), then counts down 3 frames.
TEST(Spell0200, EndsAfterTheListAndTheWayHome) {
  struct Case {
    int motion_frames;
    int last_done;  // the frame on which the later of the two is done
  } cases[] = {{5, 94}, {60, 4 * 60 + 1}};
  for (const Case& c : cases) {
    host::World w = BaseWorld(3);
    w.characters.motion_frames = c.motion_frames;
    const PlayRun run = PlayIt(w);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    EXPECT_EQ(run.FramesOf("CharacterStartMotion").size(), 4u);
    EXPECT_GE(run.EndReport(), c.last_done + 4) << c.motion_frames;
    EXPECT_LE(run.EndReport(), c.last_done + 6) << c.motion_frames;
  }
}

TEST(Spell0200, WithoutTargetsOnlyTheMotionsAndTheWayHome) {
  const PlayRun run = PlayIt(BaseWorld(0));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.strikes.empty());
  EXPECT_TRUE(run.Of("BattleHit").empty());
  EXPECT_EQ(run.FramesOf("CharacterGetHomePosition"), std::vector<int>{1});
}

TEST(Spell0200, SharedObjectAndDllAgree) {
  for (int n : {1, 8}) {
    Request rq;
    rq.plugin = "spell_0200";
    rq.world = BaseWorld(n);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
