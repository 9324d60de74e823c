// The bounce of a thrown fragment: it falls under gravity, drifts with a
// velocity that drag slows, and on reaching the floor (y grows downward) is
// pulled back along its drift by the share of the step it spent beyond the
// floor, scattered by a random push that halves on every landing, given a
// new spin and thrown back up by the restitution; once gravity exceeds the
// rebound it rests on the floor.
#pragma once

#include <stdint.h>

#include "frame/types.h"

struct TumbleBounce {
  float fall;         // speed gained from gravity since the last landing
  float gravity;      // added to fall every step; 0 once resting
  float floor;        // largest y
  float drag;         // factor on the x and z velocity every step
  float restitution;  // share of the landing speed thrown back
  float scatter;      // range of the random push of the next landing
  int32_t life;       // steps left once landed; 0 = idle
  int32_t landed;     // 1 from the first floor contact on
};
static_assert(sizeof(TumbleBounce) == 32);

// One step: the rotation (x, y, z, radians) advanced by the spin and each
// angle wrapped into -pi..pi, then the motion and the landing.
void TumbleBounceStep(TumbleBounce* b, float rotation[3], Vec4* spin, Vec4* position, Vec4* velocity);
