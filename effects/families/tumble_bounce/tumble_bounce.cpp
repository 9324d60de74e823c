/*
 * Moves a tumbling fragment by one step and, when it reaches the floor, works out its rebound or
 * brings it to rest, keeping all state in the caller's structures.
 */
#include "effects/families/tumble_bounce/tumble_bounce.h"

#include "frame/fmath.h"
#include "frame/host_table.h"

namespace {

constexpr float kLandingSpin = 0.47123894f;  // 3 pi / 20
constexpr float kScatterLeft = 0.01f;

}  // namespace

void TumbleBounceStep(TumbleBounce* b, float rotation[3], Vec4* spin, Vec4* position, Vec4* velocity) {
  rotation[0] = WrapAngleOnce(rotation[0] + spin->x);
  rotation[1] = WrapAngleOnce(rotation[1] + spin->y);
  rotation[2] = WrapAngleOnce(rotation[2] + spin->z);

  b->fall += b->gravity;
  position->x += velocity->x;
  const float dy = b->fall + velocity->y;
  position->y += dy;
  position->z += velocity->z;
  velocity->x *= b->drag;
  velocity->z *= b->drag;
  if (position->y < b->floor) return;

  if (velocity->y != 0.0f && dy != 0.0f) {
    const float t = 1.0f - __builtin_fabsf(position->y - b->floor) / __builtin_fabsf(dy);
    position->x -= t * velocity->x;
    position->z -= t * velocity->z;
  }
  position->y = b->floor;
  // A scatter of 0.05 pushes on three landings (0.05, 0.025, 0.0125) and then stops, at 0.00625.
  if (__builtin_fabsf(b->scatter) > kScatterLeft) {
    velocity->x += Host::RandomFloatScaled(b->scatter);
    velocity->z += Host::RandomFloatScaled(b->scatter);
    b->scatter *= 0.5f;
  }
  spin->x = Host::RandomFloatScaled(kLandingSpin);
  spin->y = Host::RandomFloatScaled(kLandingSpin);
  spin->z = Host::RandomFloatScaled(kLandingSpin);
  velocity->y = -(b->restitution * dy);
  // With gravity 0.5, restitution 0.4 and dy 1, the rebound of 0.4 is too weak and the fragment
  // rests. Zeroing gravity keeps this branch from halving the drift again.
  if (b->gravity > __builtin_fabsf(velocity->y)) {
    velocity->x *= 0.5f;
    velocity->y = 0.0f;
    velocity->z *= 0.5f;
    b->gravity = 0.0f;
  }
  b->fall = 0.0f;
  b->landed = 1;
}
