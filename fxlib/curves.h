// Key curves and path motion: the two key samplers, the motion channel that
// moves a camera point (eye or look-at point of a camera track) along keys,
// the four path followers, a vector turned by two angles, and the reference
// points taken on actors.
#pragma once

#include <stdint.h>

#include "frame/types.h"

// Channel modes.
enum CameraChannelMode : int32_t {
  kChannelIdle = 0,
  kChannelBlend = 1,       // from vecA to vecB by t
  kChannelVelocity = 2,    // vecA the velocity, vecB the acceleration
  kChannelPath = 3,        // PathFollowLinear
  kChannelPathEased = 4,   // PathFollowEased
  kChannelOrbit = 5,       // PathFollowOrbit
  kChannelOrbitEased = 6,  // PathFollowOrbitEased
};

// One point's motion. Path modes: t runs in key units (step = 1 / frames per
// key); eased modes: t runs from 0 to 1 (step = 1 / frames) and the weights
// map it into key units. frames counts the frames left.
struct CameraChannel {
  Vec4 vecA;            // blend start; velocity
  Vec4 vecB;            // blend end; acceleration
  const float* keys;    // three floats per key: x, y, z, or for orbits angle about x, angle about y, distance
  const Vec4* reference;  // orbit centre (modes 5 and 6)
  const float* weights;   // five easing weights w0..w4 (modes 4 and 6)
  float t;
  float step;           // added to t before each sample
  int32_t frames;       // frames left
  int32_t keyCount;
  int32_t mode;         // CameraChannelMode
};
static_assert(sizeof(CameraChannel) == 64);
static_assert(__builtin_offsetof(CameraChannel, vecB) == 16);
static_assert(__builtin_offsetof(CameraChannel, keys) == 32);
static_assert(__builtin_offsetof(CameraChannel, reference) == 36);
static_assert(__builtin_offsetof(CameraChannel, weights) == 40);
static_assert(__builtin_offsetof(CameraChannel, t) == 44);
static_assert(__builtin_offsetof(CameraChannel, step) == 48);
static_assert(__builtin_offsetof(CameraChannel, frames) == 52);
static_assert(__builtin_offsetof(CameraChannel, keyCount) == 56);
static_assert(__builtin_offsetof(CameraChannel, mode) == 60);

// A value on a key curve: key k is keys[k x stride]. Between keys i and
// i + 1 (t = i + d) the value runs linearly, with each end pulled toward the
// midpoint of its own neighbours (by (0.5 - d) / 1.51 near the start, by
// (d - 0.499999) / 1.51 near the end); the last segment holds the last key.
// t must lie in 0 .. count; an index outside the keys is taken as the
// nearest key, and no keys give 0.
float CurveSample(const float* keys, int count, float t, int stride);
// The same for angles in radians: every neighbour is first brought within
// pi of the key it is used with, so the curve takes the short way round;
// the result lies in -pi..pi.
float CurveSampleAngle(const float* keys, int count, float t, int stride);

// The two forms of the followers: the script camera tracks' and the camera
// path controller's. They differ in two points only: the controller's eased
// path keeps the eased parameter below the key count (keyCount - 0.000001
// once it reaches it; its eased orbit has no such clamp), and its orbits
// write x, y and z of the point and leave w alone, where the tracks' orbits
// also copy the centre's w.
enum PathFollowForm : int32_t { kPathFormTrack = 0, kPathFormController = 1 };

// One frame of a channel in its mode's path form; `out` is the point it
// drives (x, y and z written; the tracks' orbits also write w). On the frame
// the frames run out the last key is written exactly and the mode becomes 0
// (a channel started without frames ends on its first frame the same way).
void PathFollowLinear(CameraChannel* ch, Vec4* out);
void PathFollowEased(CameraChannel* ch, Vec4* out, PathFollowForm form = kPathFormTrack);
void PathFollowOrbit(CameraChannel* ch, Vec4* out, PathFollowForm form = kPathFormTrack);
void PathFollowOrbitEased(CameraChannel* ch, Vec4* out, PathFollowForm form = kPathFormTrack);
// The easing of the eased modes: w0 e^4 + 4 w1 e^3 t + 4 w2 e^2 t^2 +
// 4 w3 e t^3 + w4 t^4 with e = 1 - t.
float PathEase(const float* weights, float t);
// A key parameter kept below `count` keys: count - 0.000001 once it reaches
// count, else unchanged (no clamp from below).
float ClampBelowCount(float s, int32_t count);

// base += offset turned about x by angles[0], then about y by angles[1]
// (offset.w is set to 1); base.w = 1.
void VecRotateAdd(const float angles[2], Vec4* base, Vec4* offset);

// Reference point modes of ActorReferencePoint.
enum ActorPointMode : int32_t {
  kPointFeet = 0,          // the actor's position (any unlisted mode)
  kPointMiddle = 1,        // y of point 6
  kPointBelowMiddle = 2,   // y of point 6 less half the scaled height
  kPointHeight = 3,        // y = ActorGetHeightY
  kPoint16 = 4,            // point 16
  kPoint17 = 5,            // point 17
  kPoint16AtHeight = 6,    // point 16 with y = ActorGetHeightY
  kPoint17AtHeight = 7,    // point 17 with y = ActorGetHeightY
};

// A point on the actor of a battle position (-1 the caster), w = 1.
void ActorReferencePoint(int targetPosition, Vec4* out, int mode);
// The actor's base height times its y scale.
float ActorScaledHeight(int targetPosition);
// A bone's position on the actor (the third word as the host reads it), w = 1.
void ActorPartPosition(int targetPosition, int bone, const void* third, Vec4* out);
