// Fades and shakes: the colour-factor floor, the colour fade's values and
// its end under frame steps 1 and 3, the render colour, the fixed forms, the
// full-screen rectangle fade with its hold, the value fade with and without
// the keep bit, the shake's curve, sign and largest-offset rule, fades of 0
// frames, and the starters of the value fade, the rectangle fade and the
// whole shake curve.
#include <cstring>
#include <string>
#include <vector>

#include "fxlib/fades.h"
#include "fxlib/standard_frame.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

class FadeTest : public FxTest {
 protected:
  // Runs phase 1 (the fades' phase) once per frame until the pool is empty
  // again, at most `frames` times; the number of passes made.
  int RunToEnd(int frames) {
    for (int f = 1; f <= frames; ++f) {
      host().SetFrame(f);
      TaskRunPhase(1);
      if (Tasks.freeCount == kTaskPoolSize) return f;
    }
    return -1;
  }
  std::vector<float> Floats(const char* routine, int word) {
    std::vector<float> out;
    for (const host::Event* e : host().CallsTo(routine)) {
      float f;
      std::memcpy(&f, &e->Words()[word], 4);
      out.push_back(f);
    }
    return out;
  }
};

TEST_F(FadeTest, ColorScaleRaisesFactorsNotAboveZero) {
  SavedRenderState.screenLevel = 0.8f;
  Vec4 v = {0.5f, 0.0f, -1.0f, 2.0f};
  ColorScaleSet(&v);
  EXPECT_EQ(Args("ScreenSetColorScale")[0], "[0.5,0.00999999978,0.00999999978,2]");
  EXPECT_EQ(v.y, 0.01f) << "written back";
  EXPECT_FLOAT_EQ(Floats("ScreenSetLevel", 0)[0], 0.4f);
  Vec4 small = {0.005f, 1, 1, 1};
  ColorScaleSet(&small);
  EXPECT_EQ(Args("ScreenSetColorScale")[1], "[0.00499999989,1,1,1]");
}

TEST_F(FadeTest, ColorFadeRunsFromItsStartToItsEnd) {
  SavedRenderState.screenLevel = 1.0f;
  ColorFadeRecord r{};
  TaskNode* node = ColorFadeStart(&r, 10, 0.5f, 1.0f, 0);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->phase, 1);
  EXPECT_EQ(r.from.w, 1.0f);
  EXPECT_EQ(RunToEnd(20), 10);
  const std::vector<float> reds = Floats("ScreenSetColorScale", 0);
  ASSERT_EQ(reds.size(), 10u);
  EXPECT_FLOAT_EQ(reds[0], 0.55f);
  EXPECT_FLOAT_EQ(reds[4], 0.75f);
  EXPECT_EQ(reds[9], 1.0f) << "the end value on the last call";
  EXPECT_EQ(host().CountCalls("ColorFactorsSet"), 10);
  EXPECT_EQ(host().CountCalls("RenderColorSet"), 0) << "colour flag 0";
  // A start value of 0 starts at 0.01.
  ColorFadeStart(&r, 10, 0.0f, 1.0f, 0);
  EXPECT_EQ(r.from.x, 0.01f);
  EXPECT_EQ(r.to.x, 1.0f);
  ColorFadeStartFloor(&r, 10, -1.0f, 1.0f, 0, 0.008f);
  EXPECT_EQ(r.from.x, 0.008f);
  TaskPoolInit();
}

TEST_F(FadeTest, ColorFadeCountsDelayAndFramesByTheFrameStep) {
  host().data().frame_step = 3;
  ColorFadeRecord r{};
  ColorFadeStart(&r, 10, 0.5f, 1.0f, 4);
  // Delay 4: two calls (4, 1); then frames left 7, 4, 1 and 0.
  EXPECT_EQ(RunToEnd(20), 6);
  const std::vector<float> reds = Floats("ScreenSetColorScale", 0);
  ASSERT_EQ(reds.size(), 4u);
  EXPECT_FLOAT_EQ(reds[0], 0.65f);
  EXPECT_FLOAT_EQ(reds[2], 0.95f);
  EXPECT_EQ(reds[3], 1.0f);
}

TEST_F(FadeTest, ColorFadeWithTheRenderColour) {
  ColorFadeRecord r{};
  ColorFadeStartFixed<20>(&r, 1.0f, 1.0f);
  EXPECT_EQ(r.frameCount, 20);
  EXPECT_EQ(r.delay, 0);
  const uint8_t from[4] = {0, 100, 200, 128}, to[4] = {200, 0, 100, 0};
  std::memcpy(r.fromColor, from, 4);
  std::memcpy(r.toColor, to, 4);
  r.colorFlag = 1;
  r.frameCount = r.framesLeft = 4;
  EXPECT_EQ(RunToEnd(10), 4);
  EXPECT_EQ(Args("RenderColorSet").size(), 4u);
  EXPECT_EQ(host().world().scene.render_color[0], 200);
  EXPECT_EQ(host().world().scene.render_color[1], 0);
  EXPECT_EQ(host().world().scene.render_color[3], 0);
  ColorFadeStartFixed<30>(&r, 0.5f, 1.0f, 7);
  EXPECT_EQ(r.frameCount, 30);
  EXPECT_EQ(r.delay, 7);
  TaskPoolInit();
}

// The shared rectangle of an effect's larger record: the fade's fields follow
// 128 bytes of its own.
struct FlashRecord {
  uint8_t own[128];
  RgbaFadeRecord fade;
};

TEST_F(FadeTest, RgbaFadeDrawsItsFramesAndHoldThenEnds) {
  FlashRecord f{};
  f.fade = RgbaFadeRecord{{255, 255, 255, 128}, {255, 255, 255, 0}, 2, 16, 16, 0, 0x48, {}};
  TaskStart(&RgbaFadeTask, RgbaFadeData(&f.fade), 1);
  EXPECT_EQ(RgbaFadeData(&f.fade), TaskWord(&f));
  // Two delay calls, sixteen rectangles, then the call that frees the task.
  EXPECT_EQ(RunToEnd(40), 19);
  const std::vector<float> alpha = Floats("ScreenFadeRect", 3);
  ASSERT_EQ(alpha.size(), 16u);
  EXPECT_EQ(alpha[0], 0.9375f);  // 15/16
  EXPECT_EQ(alpha[15], 0.0f);
  EXPECT_EQ(Args("ScreenFadeRect")[0], "[1,1,1,0.9375,83968]") << "the blend bits of code 0x48";
  // With a hold of 2 the end colour is drawn twice more.
  host().ClearEvents();
  f.fade = RgbaFadeRecord{{0, 0, 0, 0}, {102, 204, 0, 128}, 0, 2, 2, 2, 0x48, {}};
  TaskStart(&RgbaFadeTask, RgbaFadeData(&f.fade), 1);
  EXPECT_EQ(RunToEnd(10), 5);
  EXPECT_EQ(Args("ScreenFadeRect"),
            (std::vector<std::string>{"[0.200000003,0.400000006,0,0.5,83968]", "[0.400000006,0.800000012,0,1,83968]",
                                      "[0.400000006,0.800000012,0,1,83968]", "[0.400000006,0.800000012,0,1,83968]"}));
}

// The starter gives the record its frame count (total and to go) and no
// hold, whatever they held, and runs the fade in phase 0: after its delay
// one rectangle per frame, the first one step into the fade.
TEST_F(FadeTest, RgbaFadeStartRunsTheGivenFramesInPhaseZero) {
  for (int32_t frames : {16, 40}) {
    host().ClearEvents();
    RgbaFadeRecord r{{255, 255, 255, 128}, {255, 255, 255, 0}, 3, 99, 7, 5, 0x48, {}};
    TaskNode* node = RgbaFadeStart(&r, frames);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->phase, 0);
    EXPECT_EQ(node->data, RgbaFadeData(&r));
    EXPECT_EQ(r.frameCount, frames);
    EXPECT_EQ(r.framesLeft, frames);
    EXPECT_EQ(r.hold, 0);
    int passes = 0;
    while (Tasks.freeCount != kTaskPoolSize && passes < 100) TaskRunPhase(0), ++passes;
    EXPECT_EQ(passes, 3 + frames + 1) << frames;
    const std::vector<float> alpha = Floats("ScreenFadeRect", 3);
    ASSERT_EQ(alpha.size(), static_cast<size_t>(frames));
    EXPECT_FLOAT_EQ(alpha[0], static_cast<float>(128 * (frames - 1) / frames) / 128.0f);
    EXPECT_EQ(alpha.back(), 0.0f);
  }
}

int end_calls = 0;
void CountEnd(ValueFadeRecord*) { ++end_calls; }

TEST_F(FadeTest, ValueFadeSetsEachValueThenEnds) {
  end_calls = 0;
  ValueFadeRecord r{&CountEnd, 0, 60, 1, 3, 3, 0, 0};
  TaskStart(&ValueFadeTask, TaskWord(&r), 1);
  EXPECT_EQ(RunToEnd(10), 5);
  EXPECT_EQ(Args("EffectScalarSet"), (std::vector<std::string>{"[0]", "[20]", "[40]", "[60]"}));
  EXPECT_EQ(end_calls, 1);
  EXPECT_EQ(r.flags, kFadeEnded);
  // With the keep bit the end value and the end routine repeat.
  end_calls = 0;
  host().ClearEvents();
  r = ValueFadeRecord{&CountEnd, 100, 0, 0, 1, 1, kFadeKeep, 0};
  TaskStart(&ValueFadeTask, TaskWord(&r), 1);
  EXPECT_EQ(RunToEnd(4), -1);
  EXPECT_EQ(Args("EffectScalarSet"), (std::vector<std::string>{"[100]", "[0]", "[0]", "[0]"}));
  EXPECT_EQ(end_calls, 3);
  EXPECT_EQ(r.flags & kFadeEnded, 0);
  TaskPoolInit();
}

TEST_F(FadeTest, FadesOfNoFramesStandAtTheirEnd) {
  ValueFadeRecord v{nullptr, 5, 9, 0, 0, 0, 0, 0};
  TaskStart(&ValueFadeTask, TaskWord(&v), 1);
  FlashRecord f{};
  f.fade = RgbaFadeRecord{{0, 0, 0, 0}, {255, 0, 0, 128}, 0, 0, 0, 1, 0x48, {}};
  TaskStart(&RgbaFadeTask, RgbaFadeData(&f.fade), 1);
  ColorFadeRecord c{};
  ColorFadeStart(&c, 0, 0.5f, 0.25f, 0);
  c.colorFlag = 1;
  c.toColor[0] = 77;
  EXPECT_EQ(RunToEnd(5), 2);
  EXPECT_EQ(Args("EffectScalarSet"), std::vector<std::string>{"[9]"});
  EXPECT_EQ(Args("ScreenFadeRect")[0], "[1,0,0,1,83968]");
  EXPECT_EQ(Floats("ScreenSetColorScale", 0), std::vector<float>{0.25f});
  EXPECT_EQ(host().world().scene.render_color[0], 77);
}

TEST_F(FadeTest, ShakeAlternatesAndTheLargestOffsetWins) {
  ScreenShakeRecord r{};
  r.x[0] = r.x[1] = r.x[2] = 4.0f;
  r.y[0] = 0.0f;
  r.y[1] = 2.0f;
  r.y[2] = 0.0f;
  r.step = 0.25f;
  r.framesLeft = 4;
  TaskStart(&ScreenShakeTask, TaskWord(&r), 1);
  std::vector<std::pair<float, float>> seen;
  for (int f = 0; f < 5; ++f) {
    PhaseCalc();
    seen.push_back({ScreenShake.x, ScreenShake.y});
  }
  // Frames left 3 (odd: negated), 2, 1, then 0: no offset, the task ends.
  EXPECT_EQ(seen[0].first, -4.0f);
  EXPECT_EQ(seen[0].second, -0.75f);  // 2 x 0.75 x 0.25 x 2
  EXPECT_EQ(seen[1].first, 4.0f);
  EXPECT_EQ(seen[1].second, 1.0f);
  EXPECT_EQ(seen[2].first, -4.0f);
  EXPECT_EQ(seen[3].first, 0.0f);
  EXPECT_EQ(r.flags, kShakeEnded);
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize);
  EXPECT_EQ(Args("ScreenShakeSet")[1], "[4,1]");
  // Two shakes in one frame: 3 and -5 give -5.
  ScreenShakeRecord a{}, b{};
  for (int i = 0; i < 3; ++i) a.x[i] = 3.0f, b.x[i] = -5.0f;
  a.framesLeft = b.framesLeft = 3;  // 2 left after the first call: not negated
  a.flags = b.flags = kShakeKeep;
  TaskStart(&ScreenShakeTask, TaskWord(&a), 1);
  TaskStart(&ScreenShakeTask, TaskWord(&b), 1);
  host().ClearEvents();
  PhaseCalc();
  EXPECT_EQ(Args("ScreenShakeSet")[0], "[-5,0]");
  // Kept shakes stay after their end.
  PhaseCalc();
  PhaseCalc();
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize - 2);
  EXPECT_EQ(a.flags, kShakeKeep);
  TaskPoolInit();
}

TEST_F(FadeTest, ShakeDelayAndRandomAmplitudes) {
  std::vector<float> asked;
  host().Override<host::Routine::RandomFloatScaled>([&](const host::args::RandomFloatScaled& a) {
    asked.push_back(a.range);
    return a.range * 0.5f;
  });
  ScreenShakeRecord r{};
  r.x[0] = r.x[1] = r.x[2] = 8.0f;
  r.y[0] = r.y[1] = r.y[2] = 6.0f;
  r.framesLeft = 3;
  r.delay = 2;
  r.flags = kShakeRandomX | kShakeRandomY;
  TaskStart(&ScreenShakeTask, TaskWord(&r), 1);
  PhaseCalc();
  PhaseCalc();
  EXPECT_TRUE(asked.empty());
  PhaseCalc();
  EXPECT_EQ(asked, (std::vector<float>{8.0f, 6.0f}));
  EXPECT_EQ(Args("ScreenShakeSet")[2], "[4,3]");
  TaskPoolInit();
}

// --- the starters: each fills every field its task reads, whatever the
// record held before, and appends the task in its phase.

TEST_F(FadeTest, ValueFadeStartFillsTheWholeRecord) {
  struct Case {
    int32_t from, to, delay, frames;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {60, 0, 1, 4, {"[60]", "[45]", "[30]", "[15]", "[0]"}},
      {100, 40, 0, 2, {"[100]", "[70]", "[40]"}},
      {5, 9, 2, 0, {"[9]"}},  // no frames: the end value at once
  };
  for (const Case& c : cases) {
    host().ClearEvents();
    end_calls = 0;
    ValueFadeRecord r{&CountEnd, -1, -1, -1, -1, -1, kFadeKeep | kFadeEnded, 0};
    TaskNode* node = ValueFadeStart(&r, c.from, c.to, c.delay, c.frames);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->phase, 1);
    EXPECT_EQ(node->data, TaskWord(&r));
    EXPECT_EQ(r.endRoutine, nullptr);
    EXPECT_EQ(r.frameCount, c.frames);
    EXPECT_EQ(r.framesLeft, c.frames);
    EXPECT_EQ(RunToEnd(20), c.delay + c.frames + 1) << c.from;
    EXPECT_EQ(Args("EffectScalarSet"), c.values) << c.from;
    EXPECT_EQ(end_calls, 0) << "the starter drops the end routine";
    EXPECT_EQ(r.flags, kFadeEnded) << "the keep bit is cleared";
  }
}

TEST_F(FadeTest, RgbaFadeTaskStartRunsTheRecordAsWritten) {
  RgbaFadeTaskRecord r{};
  // Frames to go (2) below the count (4) and a hold of 1, both kept: the
  // fade starts half-way and the end colour is drawn once more.
  const RgbaFadeRecord fade{{0, 0, 0, 0}, {255, 255, 255, 128}, 1, 2, 4, 1, 0x48, {}};
  TaskNode* node = RgbaFadeTaskStart(&r, fade);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->phase, 0);
  EXPECT_EQ(node->data, TaskWord(&r)) << "the task's word is the whole record's address";
  EXPECT_EQ(r.fade.hold, 1);
  int passes = 0;
  while (Tasks.freeCount != kTaskPoolSize && passes < 20) TaskRunPhase(0), ++passes;
  EXPECT_EQ(passes, 1 + 2 + 1 + 1);
  EXPECT_EQ(Args("ScreenFadeRect"), (std::vector<std::string>{"[0.749019623,0.749019623,0.749019623,0.75,83968]",
                                                              "[1,1,1,1,83968]", "[1,1,1,1,83968]"}));
}

TEST_F(FadeTest, ShakeStartCurveRunsTheCurveAfterItsDelayWithAlternatingSign) {
  host().Override<host::Routine::RandomFloatScaled>([](const host::args::RandomFloatScaled& a) { return a.range; });
  ScreenShakeRecord r{};
  r.t = 0.7f;  // the starter begins the curve at 0
  r.endRoutine = [](ScreenShakeRecord*) { ADD_FAILURE() << "the starter drops the end routine"; };
  // (2, 1, 0) on both axes, 1/10 per frame, 10 frames after a delay of 2.
  TaskNode* node = ScreenShakeStartCurve(
      &r, {{2.0f, 1.0f, 0.0f}, {2.0f, 1.0f, 0.0f}, 0.1f, 10, kShakeRandomX | kShakeRandomY, 2});
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->phase, 1);
  std::vector<float> xs;
  for (int f = 0; f < 14; ++f) {
    PhaseCalc();
    xs.push_back(ScreenShake.x);
  }
  EXPECT_EQ(xs[0], 0.0f);
  EXPECT_EQ(xs[1], 0.0f);
  // Frames left 9 (odd): -(0.81 * 2 + 2 * 0.9 * 0.1 * 1).
  EXPECT_NEAR(xs[2], -(0.81f * 2.0f + 0.18f), 1e-5);
  for (int f = 2; f < 10; ++f) EXPECT_NE(xs[f] > 0.0f, xs[f + 1] > 0.0f) << "frame " << f;
  EXPECT_EQ(xs[11], 0.0f);  // frames left 0: no offset, the task ends
  EXPECT_EQ(r.flags & kShakeEnded, kShakeEnded);
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize);
}

TEST_F(FadeTest, TheLargerShakeOfAFrameWinsPerAxis) {
  ScreenShakeRecord big{}, small{};
  // Frames left 47 after the first step (odd, negated) for both.
  ScreenShakeStartCurve(&big, {{4.0f, 4.0f, 4.0f}, {1.0f, 1.0f, 1.0f}, 0.0f, 48, 0, 0});
  ScreenShakeStartCurve(&small, {{2.0f, 2.0f, 2.0f}, {3.0f, 3.0f, 3.0f}, 0.0f, 48, 0, 0});
  host().ClearEvents();
  PhaseCalc();
  EXPECT_EQ(Args("ScreenShakeSet")[0], "[-4,-3]");
  TaskPoolInit();
}

}  // namespace
}  // namespace fxtest
