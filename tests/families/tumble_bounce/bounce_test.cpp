// The bounce step of thrown fragments, run in-process: the landing pulled back
// along the drift, the scatter that halves on each landing and stops below
// 0.01, the rest once gravity exceeds the rebound, and the spin wrap.
#include <cmath>

#include "effects/families/tumble_bounce/tumble_bounce.h"
#include "tests/common/fx_fixture.h"

namespace {

class Bounce : public fxtest::FxTest {
 protected:
  void SetUp() override {
    fxtest::FxTest::SetUp();
    Bind(host::World{});
  }
  TumbleBounce b{.fall = 0.0f, .gravity = 0.5f, .floor = 0.0f, .drag = 1.0f, .restitution = 0.6f,
                .scatter = 0.0f, .life = 20, .landed = 0};
  float rotation[3] = {0.0f, 0.0f, 0.0f};
  Vec4 spin{0.0f, 0.0f, 0.0f, 0.0f};
  Vec4 position{0.0f, -1.0f, 0.0f, 1.0f};
  Vec4 velocity{2.0f, 1.0f, -1.0f, 0.0f};
  void Step() { TumbleBounceStep(&b, rotation, &spin, &position, &velocity); }
};

TEST_F(Bounce, FallsAboveTheFloor) {
  position.y = -10.0f;
  velocity = Vec4{1.0f, 0.0f, 0.0f, 0.0f};
  b.drag = 0.5f;
  spin = Vec4{0.5f, 0.0f, 0.0f, 0.0f};
  rotation[0] = 3.0f;
  Step();
  EXPECT_FLOAT_EQ(position.y, -9.5f);
  EXPECT_FLOAT_EQ(position.x, 1.0f);
  EXPECT_FLOAT_EQ(velocity.x, 0.5f);
  EXPECT_FLOAT_EQ(b.fall, 0.5f);
  EXPECT_EQ(b.landed, 0);
  EXPECT_NEAR(rotation[0], 3.5f - 2.0f * 3.14159265f, 1e-5);
  EXPECT_EQ(spin.x, 0.5f);  // no new spin in the air
}

// The step ends 0.5 below the floor out of a fall of 1.5: the fragment is
// pulled back by 1 - 0.5 / 1.5 of its drift and thrown back up by 0.6 of the
// fall.
TEST_F(Bounce, LandingBacksOffAlongTheDrift) {
  Step();
  EXPECT_EQ(position.y, 0.0f);
  EXPECT_NEAR(position.x, 2.0f - (2.0f / 3.0f) * 2.0f, 1e-5);
  EXPECT_NEAR(position.z, -1.0f + (2.0f / 3.0f) * 1.0f, 1e-5);
  EXPECT_NEAR(velocity.y, -0.9f, 1e-6);
  EXPECT_EQ(b.gravity, 0.5f);
  EXPECT_EQ(b.fall, 0.0f);
  EXPECT_EQ(b.landed, 1);
  // A new spin of at most 3 pi / 20 about each axis.
  for (float s : {spin.x, spin.y, spin.z}) EXPECT_LE(std::fabs(s), 0.47123894f);
}

TEST_F(Bounce, ScatterHalvesUntilBelowAHundredth) {
  b.scatter = 1.0f;
  Step();
  EXPECT_EQ(b.scatter, 0.5f);
  EXPECT_LE(std::fabs(velocity.x - 2.0f), 1.0f);
  const Vec4 before = velocity;
  b.scatter = 0.01f;
  position.y = -1.0f;
  velocity.y = 1.0f;
  Step();
  EXPECT_EQ(b.scatter, 0.01f);
  EXPECT_EQ(velocity.x, before.x);
  EXPECT_EQ(velocity.z, before.z);
}

// Landing with a rebound below the gravity: the fragment rests (no rebound, no
// gravity) with half its drift, and stays on the floor.
TEST_F(Bounce, RestsOnceGravityExceedsTheRebound) {
  position.y = -0.1f;
  velocity = Vec4{1.0f, 0.0f, 1.0f, 0.0f};
  Step();
  EXPECT_EQ(b.gravity, 0.0f);
  EXPECT_EQ(velocity.y, 0.0f);
  EXPECT_FLOAT_EQ(velocity.x, 0.5f);
  EXPECT_FLOAT_EQ(velocity.z, 0.5f);
  Step();
  EXPECT_EQ(position.y, 0.0f);
  EXPECT_EQ(velocity.y, 0.0f);
}

}  // namespace
