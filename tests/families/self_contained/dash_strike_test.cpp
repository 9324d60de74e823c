// Effect 0198 (the dash strike) played through the test host: the counter
// starts at 16; the glide from the caster's place (exact at counter 30) to
// the strike point beside the first target (exact at 68), the hit at 85, the
// program stepped from 83 only, the actors restored when it has finished,
// with 1, 3, 8 and 32 targets, and both builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/families/self_contained/solo_fixture.h"

namespace {

// Host frame of counter value c.
int At(const solo::Run& r, int c) { return r.loaded + c - 16; }

TEST(DashStrike, GlidesExactlyHitsAt85StepsFrom83AndRestoresAtTheEnd) {
  for (int targets : {1, 3, 8, 32}) {
    const std::string what = std::to_string(targets) + " targets";
    solo::Request rq{.plugin = "spell_0198", .targets = targets};
    rq.world.characters.positions[0] = {0.0f, 0.0f, 0.0f};
    rq.world.characters.positions[1] = {30.0f, 0.0f, 40.0f};
    const solo::Run r = solo::Play(rq);
    solo::ExpectClean(r, what);
    // The strike point: the target's place moved toward the caster by the
    // caster's body width (6) and raised by half the target's body (40 / 2).
    const float sx = 30.0f - 0.6f * 6.0f, sy = 20.0f, sz = 40.0f - 0.8f * 6.0f;
    const auto sets = r.Calls("CharacterSetPosition");
    ASSERT_EQ(sets.size(), 39u) << what;
    EXPECT_EQ(sets.front()->frame, At(r, 30)) << what;
    EXPECT_EQ(sets.back()->frame, At(r, 68)) << what;
    EXPECT_EQ(sets.front()->Floats(1), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f})) << what;
    const std::vector<float> last = sets.back()->Floats(1);
    EXPECT_NEAR(last[0], sx, 1e-4) << what;
    EXPECT_NEAR(last[1], sy, 1e-4) << what;
    EXPECT_NEAR(last[2], sz, 1e-4) << what;
    // The ease moves slowly at both ends and fastest in the middle.
    const float first_step = sets[1]->Floats(1)[0], mid_step = sets[20]->Floats(1)[0] - sets[19]->Floats(1)[0];
    EXPECT_LT(first_step, mid_step) << what;
    // Motions 176 at 16 and 177 at 30; both actors off at 30.
    EXPECT_EQ(r.H().FramesOf("CharacterStartMotion"), (std::vector<int>{At(r, 16), At(r, 30)})) << what;
    // The hit (all targets, mode 0), sound 0 and the caster hidden at 85.
    EXPECT_EQ(r.H().FramesOf("BattleHit"), std::vector<int>{At(r, 85)}) << what;
    EXPECT_EQ(r.Calls("BattleHit")[0]->Int(1), -5) << what;
    EXPECT_EQ(r.H().FramesOf("SoundPlay"), std::vector<int>{At(r, 85)}) << what;
    EXPECT_EQ(r.H().FramesOf("ActorSetHidden"), std::vector<int>{At(r, 85)}) << what;
    // Started at start, stepped from 83: 30 steps end it at counter 112.
    EXPECT_EQ(fxtest::ProgramStarts(r.H(), 0), std::vector<int>{0}) << what;
    EXPECT_EQ(r.H().FramesOf("PppInstanceStep").front(), At(r, 83)) << what;
    EXPECT_EQ(r.result().end_frame, At(r, 112)) << what;
    EXPECT_EQ(r.result().finished_reports, 1) << what;
    EXPECT_EQ(r.H().world().characters.enabled.at("actor:0"), 1) << what;
    EXPECT_EQ(r.H().world().characters.enabled.at("actor:1"), 1) << what;
    EXPECT_EQ(r.H().FramesOf("ActorSetEnabled"),
              (std::vector<int>{At(r, 30), At(r, 30), At(r, 112), At(r, 112)})) << what;
    EXPECT_EQ(r.H().world().characters.motion_speed.at(0), 256) << what;
    EXPECT_EQ(r.H().FramesOf("CharacterSetState"), std::vector<int>{At(r, 112)}) << what;
  }
}

TEST(DashStrike, APauseHoldsTheCounter) {
  solo::Request rq{.plugin = "spell_0198", .targets = 3};
  rq.world.scene.paused = {{40, 44}};
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "paused");
  EXPECT_EQ(r.result().end_frame, At(r, 112) + 5);
}

TEST(DashStrike, SharedObjectAndDllAgree) {
  for (int targets : {3, 32}) solo::ExpectSameTrace(solo::Request{.plugin = "spell_0198", .targets = targets});
}

}  // namespace
