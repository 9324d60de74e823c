// The shake starter and the value-fade starter of the scripted staging
// routines, run in-process on the effect runtime.
#include "effects/families/scripted_stage/scripted_stage.h"
#include "fxlib/standard_frame.h"
#include "tests/fxlib/fx_fixture.h"

namespace {

using StageTest = fxtest::FxTest;

TEST_F(StageTest, ShakeStartRunsTheCurveAfterItsDelayWithAlternatingSign) {
  host().Override<host::Routine::RandomFloatScaled>([](const host::args::RandomFloatScaled& a) { return a.range; });
  ScreenShakeRecord r{};
  r.t = 0.7f;  // the starter begins the curve at 0
  // The landing shake: (2, 1, 0) on both axes, 1/10 per frame, 10 frames.
  ASSERT_NE(StageShakeStart(&r, {{2.0f, 1.0f, 0.0f}, {2.0f, 1.0f, 0.0f}, 0.1f, 10,
                                     kShakeRandomX | kShakeRandomY, 2}),
            nullptr);
  std::vector<float> xs;
  for (int f = 0; f < 14; ++f) {
    PhaseCalc();
    xs.push_back(ScreenShake.x);
  }
  EXPECT_EQ(xs[0], 0.0f);
  EXPECT_EQ(xs[1], 0.0f);
  // Frames left 9 (odd): -(0.81 * 2 + 2 * 0.9 * 0.1 * 1).
  EXPECT_NEAR(xs[2], -(0.81f * 2.0f + 0.18f), 1e-5);
  EXPECT_GT(xs[3], 0.0f);
  EXPECT_LT(xs[4], 0.0f);
  for (int f = 2; f < 10; ++f) EXPECT_NE(xs[f] > 0.0f, xs[f + 1] > 0.0f) << "frame " << f;
  EXPECT_EQ(xs[11], 0.0f);  // frames left 0: no offset, the task ends
  EXPECT_EQ(r.flags & kShakeEnded, kShakeEnded);
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize);
}

TEST_F(StageTest, TheLargerShakeOfAFrameWinsPerAxis) {
  host().Override<host::Routine::RandomFloatScaled>([](const host::args::RandomFloatScaled& a) { return a.range; });
  ScreenShakeRecord big{}, small{};
  // Frames left 47 after the first step (odd, negated) for both.
  StageShakeStart(&big, {{4.0f, 4.0f, 4.0f}, {1.0f, 1.0f, 1.0f}, 0.0f, 48, 0, 0});
  StageShakeStart(&small, {{2.0f, 2.0f, 2.0f}, {3.0f, 3.0f, 3.0f}, 0.0f, 48, 0, 0});
  host().ClearEvents();
  PhaseCalc();
  EXPECT_EQ(Args("ScreenShakeSet")[0], "[-4,-3]");
  TaskPoolInit();
}

TEST_F(StageTest, ValueFadeStartRunsFromTheCallersValues) {
  ValueFadeRecord v{};
  v.from = 60;
  v.to = 0;
  v.delay = 1;
  v.flags = kFadeKeep;  // the starter clears the flags
  ASSERT_NE(StageValueFadeStart(&v, 4), nullptr);
  EXPECT_EQ(v.framesLeft, 4);
  EXPECT_EQ(v.frameCount, 4);
  for (int f = 0; f < 7; ++f) PhaseCalc();
  const std::vector<std::string> set = Args("EffectScalarSet");
  ASSERT_EQ(set.size(), 5u);
  EXPECT_EQ(set.front(), "[60]");
  EXPECT_EQ(set.back(), "[0]");
  EXPECT_EQ(v.flags, kFadeEnded);
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize);
}

}  // namespace
