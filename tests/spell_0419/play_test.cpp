// Effect 0419 played through the test host: the charge's length from the
// distance to the first target, the caster hidden and its state set shortly
// before it arrives, the hit on all targets, the dimming's length by the
// charge, the bone particles while the charge lasts, the end once the move,
// the fade back and the programs are done, and the same calls from both
// builds. Frames count from the set-up frame.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

// The caster at (-30, 0, -40); the first target `distance` + 6 (its body
// width) further along x, so the charge runs `distance` units.
host::World ChargeWorld(int targets, float distance) {
  host::World w = BaseWorld(targets);
  w.characters.positions[1] = host::Place{-30.0f + distance + 6.0f, 0.0f, -40.0f};
  return w;
}

PlayRun PlayIt(const host::World& w) { return Play("spell_0419", w); }

std::vector<int> CasterMoves(const PlayRun& run) {
  std::vector<int> frames;
  for (const HostCall* c : run.Of("CharacterSetPosition"))
    if (c->words[0] == 0) frames.push_back(c->frame);
  return frames;
}

struct Tint {
  int in_end = -1;      // first frame at half
  int back_start = -1;  // first frame above half after it
  int back_end = -1;    // first frame back at full after it
};
Tint Tints(const PlayRun& run) {
  Tint t;
  for (const HostCall* c : run.Of("ScreenSetColorScale")) {
    const float r = c->numbers[0];
    if (t.in_end < 0) {
      if (r == 0.5f) t.in_end = c->frame;
    } else if (t.back_start < 0) {
      if (r > 0.5f) t.back_start = c->frame;
    } else if (t.back_end < 0 && r == 1.0f) {
      t.back_end = c->frame;
    }
  }
  return t;
}

class Targets : public ::testing::TestWithParam<int> {};

// 30 units: n = 10.
TEST_P(Targets, ChargesHidesAndHitsAll) {
  const int targets = GetParam();
  const PlayRun run = PlayIt(ChargeWorld(targets, 30.0f));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0419");

  EXPECT_EQ(CasterMoves(run), FrameRange(10, 19));
  EXPECT_EQ(run.FramesOf("CharacterSetVisible"), std::vector<int>{15});
  const auto visible = run.Of("CharacterSetVisible");
  EXPECT_EQ(visible[0]->Text(), "CharacterSetVisible[0,0]");
  const auto states = run.Of("CharacterSetState");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]->frame, 15);
  EXPECT_EQ(states[0]->Text(), "CharacterSetState[0,1]");

  // One hit, on all targets.
  ASSERT_EQ(run.Of("BattleHit").size(), 1u);
  EXPECT_EQ(run.Of("BattleHit")[0]->Text(), "BattleHit[0,-5,0]");
  EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{16});

  // The program at the arrival point from n + 4, installing item 9.1 once,
  // and its sound.
  ASSERT_EQ(run.strikes.size(), 1u);
  EXPECT_EQ(run.strikes[0].program, 0);
  EXPECT_EQ(run.strikes[0].first_step, 14);
  EXPECT_NEAR(run.strikes[0].base.x, -30.0f + 30.0f, 1e-3);
  EXPECT_EQ(run.FramesOf("ResourceItemInstall"), std::vector<int>{14});
  EXPECT_EQ(run.FramesOf("SoundPlayAt").front(), 14);

  // Red during the charge, reset when hidden.
  const auto scales = run.Of("ActorSetColorScale");
  ASSERT_EQ(scales.size(), 2u);
  EXPECT_EQ(scales[0]->frame, 0);
  EXPECT_EQ(scales[1]->frame, 15);

  // Two bone particles a frame until the caster is hidden, from bones 2 to
  // 156.
  std::map<int, int> bones;
  for (const HostCall* c : run.Of("ActorGetBonePosition")) {
    bones[c->frame] += 1;
    EXPECT_GE(static_cast<int32_t>(c->words[1]), 2);
    EXPECT_LE(static_cast<int32_t>(c->words[1]), 156);
  }
  std::map<int, int> want;
  for (int f = 1; f <= 15; ++f) want[f] = 2;
  EXPECT_EQ(bones, want);
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

// The dimming takes 9 frames below n = 7, else 16; the colour comes back over
// 16 frames from n + 9 or n + 16; the end comes after it.
TEST(Spell0419, DimmingByTheChargeLength) {
  struct Case {
    float distance;
    int n;
    int in_frames;
  } cases[] = {{30.0f, 10, 16}, {19.5f, 6, 9}, {0.0f, 0, 9}};
  for (const Case& c : cases) {
    const PlayRun run = PlayIt(ChargeWorld(3, c.distance));
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    const Tint t = Tints(run);
    EXPECT_EQ(t.in_end, c.in_frames) << c.n;
    EXPECT_EQ(t.back_start, c.n + c.in_frames) << c.n;
    EXPECT_EQ(t.back_end, c.n + c.in_frames + 15) << c.n;
    EXPECT_GT(run.EndReport(), t.back_end) << c.n;
    EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{c.n + 6}) << c.n;
    EXPECT_EQ(run.FramesOf("CharacterSetVisible"), std::vector<int>{c.n + 5}) << c.n;
  }
}

// Already at the point: the move puts the caster there on its first frame
// after the start delay and ends.
TEST(Spell0419, NoChargeLength) {
  const PlayRun run = PlayIt(ChargeWorld(1, 0.0f));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(CasterMoves(run), std::vector<int>{10});
  const auto moves = run.Of("CharacterSetPosition");
  EXPECT_NEAR(moves.back()->floats[0], -30.0f, 1e-4);
  EXPECT_NEAR(moves.back()->floats[2], -40.0f, 1e-4);
}

TEST(Spell0419, SharedObjectAndDllAgree) {
  for (int n : {1, 8}) {
    Request rq;
    rq.plugin = "spell_0419";
    rq.world = ChargeWorld(n, 30.0f);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
