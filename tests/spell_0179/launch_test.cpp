// Effect 0179's launch in process: the first speed with a positive time of
// flight is taken (speeds S, S + 9, ... up to 32 tries), thrown along the
// line toward the target; with no speed reaching it the launch is
// flat at the last speed tried; the heading is 2 pi straight up or down.
#include <cmath>

#include "effects/spell_0179/spell0179.h"
#include "tests/common/ego_fixture.h"

namespace {

using Spell0179Launch = egotest::EgoSceneTest;

struct Launch {
  Vec4 velocity;
  float speed;
};

Launch Throw(const Vec4& from, const Vec4& to) {
  static EgoVec parent;
  static EgoVecThrow node;
  parent = {};
  node = {};
  EgoVecInit(&parent, &SceneRoot);
  parent.value = from;
  Spell0179ThrowRecord r = {&node, &parent, &to, 15.0f, 0.05f, 0};
  Spell0179ThrowVecInit(&r);
  EXPECT_EQ(node.parent, &parent);
  EXPECT_EQ(node.gravity, 0.05f);
  return {node.value, r.speed};
}

TEST_F(Spell0179Launch, TakesTheFirstSpeedWithAPositiveTime) {
  struct Case {
    Vec4 from, to;
    float speed;
  };
  const Case cases[] = {
      {{0, 0, 0, 1}, {40, 5, -30, 1}, 15.0f},  // near: the first speed
      {{0, -7.5f, -10, 1}, {3, 2, 60, 1}, 15.0f},
      {{0, 0, 0, 1}, {20000, 0, 0, 1}, 33.0f},  // far: 15 and 24 fall short
  };
  for (const Case& c : cases) {
    const Launch l = Throw(c.from, c.to);
    EXPECT_FLOAT_EQ(l.speed, c.speed);
    const Vec4& v = l.velocity;
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), c.speed, 1e-3f * c.speed);
    // Thrown along the line toward the target.
    const float dx = c.to.x - c.from.x, dz = c.to.z - c.from.z;
    EXPECT_NEAR(v.x * dz - v.z * dx, 0.0f, 1e-3f * c.speed * std::sqrt(dx * dx + dz * dz));
    EXPECT_GT(v.x * dx + v.z * dz, 0.0f);
  }
}

TEST_F(Spell0179Launch, OutOfReachIsAFlatLaunchAtTheLastSpeed) {
  const Launch l = Throw({0, 0, 0, 1}, {0, 0, 5.0e6f, 1});
  EXPECT_FLOAT_EQ(l.speed, 15.0f + 9.0f * 31);
  EXPECT_NEAR(l.velocity.y, 0.0f, 1e-3f);
  EXPECT_NEAR(l.velocity.z, l.speed, 1e-2f);
  EXPECT_NEAR(l.velocity.x, 0.0f, 1e-2f);
}

TEST_F(Spell0179Launch, HeadingIsTwoPiWithNoHorizontalDistance) {
  EXPECT_FLOAT_EQ(Spell0179Heading(0.0f, 0.0f), 6.28318531f);
  EXPECT_FLOAT_EQ(Spell0179Heading(0.0f, -1.0f), -1.5707964f);
  EXPECT_FLOAT_EQ(Spell0179Heading(-1.0f, 0.0f), 3.14159265f);
}

}  // namespace
