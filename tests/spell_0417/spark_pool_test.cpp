// The spark pool of effect 0417, run in-process: allocation from the
// cursor, a spark in its delay not counted live, the floor doubling the
// colour fade, and a spark without a fade drawn once and freed.
#include "effects/spell_0417/spark_pool.h"
#include "tests/common/fx_fixture.h"

namespace {

class SparkPoolTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    fxtest::FxTest::SetUp();
    Bind(host::World{});
    Spell0417SparkPoolInit();
  }
  // A spark at the origin, still, with the given hold and colour fade.
  Spell0417Spark* Spark(float hold, int32_t fade) {
    Spell0417Spark* s = Spell0417SparkAlloc();
    s->anim = SpriteAnimState{0, 1, -1, kSpriteTimerStep};
    s->position = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    s->velocity[0] = s->velocity[1] = s->velocity[2] = 0.0f;
    s->acceleration = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    s->hold = hold;
    s->colorFadeTotal = fade;
    s->sizeScale = 1.0f;
    s->floor = 1000.0f;
    s->delay = 0;
    s->roll = 0.0f;
    s->depthOffset = 0.0f;
    return s;
  }
  void Step() { Spell0417SparkTask(SparkPool.task); }
};

TEST_F(SparkPoolTest, AllocatesFromTheCursorUntilFull) {
  Spell0417Spark* first = Spell0417SparkAlloc();
  ASSERT_EQ(first, &SparkPool.sparks[0]);
  EXPECT_EQ(first->used, 1);
  EXPECT_EQ(first->sizeEnd, 1.0f);
  EXPECT_EQ(SparkPool.cursor, 1);
  for (int i = 1; i < kSpell0417Sparks; ++i) ASSERT_EQ(Spell0417SparkAlloc(), &SparkPool.sparks[i]);
  EXPECT_EQ(SparkPool.cursor, 0);
  EXPECT_EQ(Spell0417SparkAlloc(), nullptr);
  EXPECT_EQ(SparkPool.cursor, 0);
  // A freed spark is found again from the cursor, wrapping.
  SparkPool.sparks[7].used = 0;
  EXPECT_EQ(Spell0417SparkAlloc(), &SparkPool.sparks[7]);
  EXPECT_EQ(SparkPool.cursor, 8);
}

TEST_F(SparkPoolTest, ASparkInItsDelayIsNotLive) {
  Spell0417Spark* s = Spark(5.0f, 8);
  s->delay = 2;
  Step();
  EXPECT_EQ(SparkPool.liveCount, 0);
  EXPECT_EQ(s->delay, 1);
  EXPECT_EQ(s->hold, 5.0f);
  Step();
  Step();
  EXPECT_EQ(SparkPool.liveCount, 1);
  EXPECT_EQ(s->hold, 4.0f);
}

TEST_F(SparkPoolTest, TheFloorDoublesTheColourFade) {
  Spell0417Spark* s = Spark(0.0f, 8);
  s->velocity[1] = 1.0f;
  s->velocity[0] = 2.0f;
  s->floor = 0.5f;
  Step();
  EXPECT_EQ(s->position.y, 0.5f);
  EXPECT_EQ(s->velocity[1], 0.0f);
  EXPECT_EQ(s->colorFadeTotal, 16);
  EXPECT_EQ(s->colorFadeCounter, 1);
  EXPECT_GE(s->velocity[0], 2.0f);
  EXPECT_LE(s->velocity[0], 3.0f);
  EXPECT_EQ(s->used, 1);
}

TEST_F(SparkPoolTest, WithoutAFadeItIsDrawnOnceAndFreed) {
  Spell0417Spark* s = Spark(1.0f, 0);
  Step();
  EXPECT_EQ(s->used, 1);  // holding its head colour
  Step();
  EXPECT_EQ(SparkPool.liveCount, 1);
  EXPECT_EQ(s->used, 0);
  Step();
  EXPECT_EQ(SparkPool.liveCount, 0);
}

}  // namespace
