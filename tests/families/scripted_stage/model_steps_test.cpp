// The steps of a model carried and broken apart that the scripted staging
// effects share, run in-process on the effect runtime: the carried model's
// place at the caster's hand and its spin, and the schedule of its parts'
// dust.
#include <vector>

#include "effects/families/scripted_stage/scripted_stage.h"
#include "frame/fmath.h"
#include "fxlib/battle_context.h"
#include "tests/common/fx_fixture.h"

namespace {

class ModelSteps : public fxtest::FxTest {
 protected:
  // Caster 4 standing at (12, -3, 40): the host puts its bone b b units
  // above it.
  void SetUp() override {
    host::World w;
    w.battle.caster = 4;
    w.battle.targets = {1};
    w.characters.positions[4] = host::Place{12.0f, -3.0f, 40.0f};
    Bind(w);
    BattleContextSetup(host().world().effect.handle);
  }
};

// Unturned and without spin, the model stands 3 above bone 17 and 40 ahead
// of it along -z, its matrix the identity.
TEST_F(ModelSteps, TheUnturnedModelStandsAheadOfTheHandBone) {
  Vec4 position = {99.0f, 99.0f, 99.0f, 0.0f};
  Mat4 m{};
  const float angles[3] = {0.0f, 0.0f, 0.0f};
  float spin = 0.0f;
  StageModelCarry(&position, &m, angles, &spin, 0.0f);
  EXPECT_EQ(position.x, 12.0f);
  EXPECT_EQ(position.y, -3.0f - 17.0f - 3.0f);
  EXPECT_EQ(position.z, 0.0f);
  EXPECT_EQ(position.w, 1.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  EXPECT_EQ(spin, 0.0f);
}

// The spin grows by the step on every frame and is wrapped once past pi.
TEST_F(ModelSteps, TheSpinGrowsByItsStepAndWraps) {
  const struct {
    float spin, step, after;
  } cases[] = {
      {0.0f, 0.0017453294f, 0.0017453294f},
      {1.0f, 0.5f, 1.5f},
      {3.0f, 0.5f, 3.5f - kTwoPi},
      {-3.0f, -0.5f, -3.5f + kTwoPi},
  };
  for (const auto& c : cases) {
    Vec4 position{};
    Mat4 m{};
    const float angles[3] = {0.0f, 0.3f, 0.0f};
    float spin = c.spin;
    StageModelCarry(&position, &m, angles, &spin, c.step);
    EXPECT_FLOAT_EQ(spin, c.after) << c.spin << " + " << c.step;
  }
}

int Frame = 0;
std::vector<int> Emitted;
void Emit() { Emitted.push_back(Frame); }
void DustTask(TaskNode* node) { StagePartDustStep(node, &Emit); }

// The dust comes every 16 frames up to frame 90, every second frame after,
// and the task ends on frame 96.
TEST_F(ModelSteps, TheDustComesEvery16FramesThenEverySecond) {
  Frame = 0;
  Emitted.clear();
  ASSERT_NE(TaskStart(&DustTask, 0, 0), nullptr);
  int last = 0;
  for (Frame = 1; Frame <= 120 && Tasks.freeCount != kTaskPoolSize; ++Frame) {
    TaskRunPhase(0);
    last = Frame;
  }
  EXPECT_EQ(Emitted, (std::vector<int>{16, 32, 48, 64, 80, 92, 94, 96}));
  EXPECT_EQ(last, 96);
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize);
}

}  // namespace
