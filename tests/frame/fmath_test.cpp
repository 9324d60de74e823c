// The angle routines of the plug-in maths.
#include <gtest/gtest.h>

#include <cmath>

#include "frame/fmath.h"

namespace {

struct ShortWayCase {
  float from, to, end;
};

TEST(ShortWayEnd, MovesTheEndByATurnOnlyWhenTheOtherWayIsShorter) {
  const ShortWayCase cases[] = {
      {-3.0f, 3.0f, 3.0f - kTwoPi},   // across pi: the end goes below -pi
      {3.0f, -3.0f, -3.0f + kTwoPi},  // and above pi
      {-0.5f, 3.0f, 3.0f - kTwoPi},
      {0.5f, -3.0f, -3.0f + kTwoPi},
      {-1.0f, 1.0f, 1.0f},            // across 0: as it is
      {1.0f, -1.0f, -1.0f},
      {0.0f, -3.0f, -3.0f},
      {0.0f, 3.0f, 3.0f},
      {2.0f, 3.0f, 3.0f},             // the same sign: as it is
      {-2.0f, -3.0f, -3.0f},
      {-kHalfPi, kHalfPi, kHalfPi},   // half a turn either way: as it is
      {kHalfPi, -kHalfPi, -kHalfPi},
      {0.0f, -kPi, -kPi},
      {-kPi, kPi, kPi - kTwoPi},
      {kPi, -kPi, -kPi + kTwoPi},
  };
  for (const ShortWayCase& c : cases) EXPECT_EQ(ShortWayEnd(c.from, c.to), c.end) << c.from << " to " << c.to;
}

// Over a grid of both angles in [-pi, pi], the end is the given one or a
// turn away from it, and never more than half a turn from the start.
TEST(ShortWayEnd, EndsWithinHalfATurnOfTheStart) {
  constexpr int kSteps = 64;
  for (int i = 0; i <= kSteps; ++i) {
    for (int j = 0; j <= kSteps; ++j) {
      const float from = -kPi + kTwoPi * static_cast<float>(i) / kSteps;
      const float to = -kPi + kTwoPi * static_cast<float>(j) / kSteps;
      const float end = ShortWayEnd(from, to);
      EXPECT_TRUE(end == to || end == to - kTwoPi || end == to + kTwoPi) << from << " to " << to;
      EXPECT_LE(std::fabs(end - from), kPi + 1e-5f) << from << " to " << to;
    }
  }
}

}  // namespace
