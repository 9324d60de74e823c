// Effect 0705 (the line and ground burst) played through the test host: the
// twelve line programs at A = 15 to 92, the bone-pair programs, the ground
// burst of sixteen with the hit 30 frames after sound 1, every record
// released once at the end (the report repeats), a pause, a host whose
// program progress never equals the 60-frame mark, no target, and both builds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/domains/particles/particles.h"
#include "tests/families/self_contained/solo_fixture.h"

namespace {

std::vector<int> Starts(const solo::Run& r, int program) {
  std::vector<int> v;
  for (int f : fxtest::ProgramStarts(r.H(), program)) v.push_back(f - r.loaded);
  return v;
}

TEST(LineBurst, LinesBonePairBurstHitAndOneRelease) {
  for (int targets : {1, 3, 8, 32}) {
    const std::string what = std::to_string(targets) + " targets";
    solo::Request rq{.plugin = "spell_0705", .targets = targets};
    rq.extra = 3;
    const solo::Run r = solo::Play(rq);
    solo::ExpectClean(r, what);
    // Twelve line programs (program 3), every 7 frames from A = 15.
    std::vector<int> lines;
    for (int a = 15; a <= 92; a += 7) lines.push_back(a);
    EXPECT_EQ(Starts(r, 3), lines) << what;
    // Motion 193 from 30: D (program 2) at its frame 88; E (program 1) once
    // D has run 60 frames; counter B starts there.
    EXPECT_EQ(Starts(r, 2), std::vector<int>{118}) << what;
    EXPECT_EQ(Starts(r, 1), std::vector<int>{178}) << what;
    // Sound 0 at 0, sound 1 at B = 80, sixteen ground programs every 2
    // frames from there, the hit at B = 110 (30 frames after sound 1).
    EXPECT_EQ(r.Frames("SoundPlay"), (std::vector<int>{0, 258})) << what;
    std::vector<int> ground;
    for (int b = 80; b < 112; b += 2) ground.push_back(178 + b);
    EXPECT_EQ(Starts(r, 0), ground) << what;
    EXPECT_EQ(r.Frames("BattleHit"), std::vector<int>{288}) << what;
    EXPECT_EQ(r.Calls("BattleHit")[0]->Int(1), -5) << what;
    // The sixteen have finished 29 frames after the last: all 30 records
    // released once; the end reported on that frame and each later one.
    EXPECT_EQ(r.result().end_frame - r.loaded, 317) << what;
    EXPECT_EQ(r.result().finished_reports, 4) << what;
    EXPECT_EQ(r.result().instances_released, 30) << what;
    EXPECT_EQ(fxtest::LastRelease(r.H()) - r.loaded, 317) << what;
    // The motion chain 192 to 196, then the caster's state.
    std::vector<int> motions;
    for (const host::Event* e : r.Calls("CharacterStartMotion")) motions.push_back(e->Int(1));
    EXPECT_EQ(motions, (std::vector<int>{192, 193, 194, 195, 196})) << what;
    // Colour factors pulled to 0.34 at A = 60 to 270 and half way back at 300.
    const auto factors = r.Calls("ColorFactorsSet");
    ASSERT_GT(factors.size(), 300u) << what;
    EXPECT_EQ(factors[0]->Floats(0)[0], 1.0f) << what;
    EXPECT_NEAR(factors[60]->Floats(0)[0], 0.34f, 1e-5) << what;
    EXPECT_NEAR(factors[270]->Floats(0)[0], 0.34f, 1e-5) << what;
    EXPECT_NEAR(factors[300]->Floats(0)[0], 0.67f, 1e-5) << what;
    // B reads 1 in the draw of the frame E starts. The screen pass from
    // there on every frame; B stops at 111 with the burst, whose pass level
    // (1 - 11 / 20) x 96 = 43 then holds to the end. The flash from B = 81
    // for 30 frames.
    EXPECT_EQ(r.Frames("ScreenPassBegin").front(), 178) << what;
    EXPECT_EQ(r.Frames("ScreenPassBegin").back(), 317 + 3) << what;
    EXPECT_EQ(r.Calls("ScreenPassSetColor").back()->Float(3), 43.0f / 128.0f) << what;
    EXPECT_EQ(r.Frames("ScreenFadeRect").front(), 178 + 80) << what;
    EXPECT_EQ(r.Frames("ScreenFadeRect").size(), 30u) << what;
  }
}

TEST(LineBurst, APauseHoldsBothCounters) {
  solo::Request rq{.plugin = "spell_0705", .targets = 3};
  rq.world.scene.paused = {{50, 59}, {200, 204}};
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "paused");
  EXPECT_EQ(r.result().end_frame - r.loaded, 317 + 15);
  EXPECT_EQ(r.Frames("BattleHit"), std::vector<int>{288 + 15});
  EXPECT_EQ(Starts(r, 3).back(), 92 + 10);
}

TEST(LineBurst, SecondProgramStartsWhenTheProgressStepsPastSixtyFrames) {
  // The host's progress word of the first bone-pair program is kept half a
  // frame ahead, so that it never equals 60 frames exactly: the second
  // program starts on the first frame it reads past it, once.
  solo::Request rq{.plugin = "spell_0705", .targets = 3};
  rq.before_frame = [](host::HostCore& h, int) {
    for (const host::PppInstanceInfo& in : h.Get<host::Particles>().Instances())
      if (in.program_index == 2 && in.release_frame < 0) {
        auto* word = fxtest::Ptr<int32_t>(in.record + 8);
        *word = in.steps * 4096 + 2048;
      }
  };
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "progress past the mark");
  EXPECT_EQ(Starts(r, 1), std::vector<int>{178});
  EXPECT_EQ(r.Frames("BattleHit"), std::vector<int>{288});
}

TEST(LineBurst, NoTargetBurstsAtTheCaster) {
  solo::Request rq{.plugin = "spell_0705", .targets = 0};
  rq.world.characters.positions[0] = {7.0f, 0.0f, 9.0f};
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "no target");
  EXPECT_EQ(r.Frames("BattleHit").size(), 1u);
  EXPECT_EQ(r.result().instances_released, 30);
}

TEST(LineBurst, SharedObjectAndDllAgree) {
  for (int targets : {3, 32}) solo::ExpectSameTrace(solo::Request{.plugin = "spell_0705", .targets = targets, .extra = 2});
}

}  // namespace
