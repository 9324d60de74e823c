// Camera tracks: three records, each with an eye point, a look-at point, a
// roll and a projection value driven by channels (blend, velocity, key
// paths, orbits, key curves) and a random shake. Script opcodes select a
// track and fill its channels; CameraTrackStep advances every channel of the
// three tracks once per frame and writes the active track into the host
// camera.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/curves.h"
#include "fxlib/task_pool.h"

// A scalar channel: roll (mode 1 blend between two angles, mode 2 angle
// curve) or projection value (mode 1 value curve). In the roll blend the
// words hold other values: t the blend end value, step the blend start
// value, keyCount the total frame count.
struct CameraScalarChannel {
  const float* keys;  // one float per key
  float t;
  float step;
  float endValue;
  int32_t frames;     // frames left
  int32_t keyCount;
  int32_t mode;
};
static_assert(sizeof(CameraScalarChannel) == 28);
static_assert(__builtin_offsetof(CameraScalarChannel, endValue) == 12);
static_assert(__builtin_offsetof(CameraScalarChannel, mode) == 24);

struct CameraTrack {
  Mat4 matrix;            // applied to eye and target before sending when useMatrix is set
  float unused[2];        // cleared by the reset, read by no routine
  float roll;             // radians
  Vec4 eye;               // camera position
  Vec4 target;            // look-at point
  CameraChannel eyeChannel;
  CameraChannel targetChannel;
  CameraScalarChannel rollChannel;
  CameraScalarChannel fovChannel;
  float shakeEyeRange;    // range of each random term
  float shakeTargetRange;
  int32_t shakeEyeCount;  // random terms summed per frame
  int32_t shakeTargetCount;
  float fov;              // projection value
  int32_t active;         // 1: this track writes the host camera
  uint8_t shakeOn;        // 1: shake each frame
  uint8_t shakeByte;      // cleared with shakeOn
  uint8_t useMatrix;      // nonzero: eye and target transformed by `matrix`
  uint8_t pad;
};
static_assert(sizeof(CameraTrack) == 320);
static_assert(__builtin_offsetof(CameraTrack, unused) == 64);
static_assert(__builtin_offsetof(CameraTrack, roll) == 72);
static_assert(__builtin_offsetof(CameraTrack, eye) == 76);
static_assert(__builtin_offsetof(CameraTrack, target) == 92);
static_assert(__builtin_offsetof(CameraTrack, eyeChannel) == 108);
static_assert(__builtin_offsetof(CameraTrack, targetChannel) == 172);
static_assert(__builtin_offsetof(CameraTrack, rollChannel) == 236);
static_assert(__builtin_offsetof(CameraTrack, fovChannel) == 264);
static_assert(__builtin_offsetof(CameraTrack, shakeEyeRange) == 292);
static_assert(__builtin_offsetof(CameraTrack, fov) == 308);
static_assert(__builtin_offsetof(CameraTrack, active) == 312);
static_assert(__builtin_offsetof(CameraTrack, shakeOn) == 316);
static_assert(__builtin_offsetof(CameraTrack, useMatrix) == 318);

constexpr int kCameraTracks = 3;
constexpr float kCameraDefaultFov = 1024.0f;

struct CameraTrackSet {
  CameraTrack tracks[kCameraTracks];
  int32_t current;       // the track the script opcodes address; 0 after the reset
  TaskNode* cameraTask;  // an effect's own camera task (the reset clears it; the effect frees it)
  void* camera;          // the host camera
};

extern CameraTrackSet CameraTracks;

// Takes the host camera (CameraAcquire(0, 0, 7)), puts its points back, takes
// control of it in the normal actor mode and clears the three tracks: no
// track active, points at the origin with w 1, roll 0, projection 1024, all
// channels idle, no shake, no matrix; track 0 current. Matrices, shake
// ranges and counts and the other channel words keep their values.
void CameraTrackReset();
// Makes a track apply its matrix, that matrix being identity turned about y
// by `facing` with `at` as its translation: the track's keys are then in
// the frame of an actor standing at `at` with that facing.
void CameraTrackSetBase(CameraTrack* track, float facing, const Vec4& at);
// The set-up of the staged effects: CameraTrackReset, then track 0 based at
// `at` with `facing` (CameraTrackSetBase), so that their camera keys are
// written in that actor's frame.
void CameraTrackResetAt(float facing, const Vec4& at);
// One frame of the three tracks, in order: target channel, eye channel,
// roll, projection value, shake; then an active track writes the host
// camera (the last active track wins).
void CameraTrackStep();
// One frame of a track's shake: the sum of shakeEyeCount random terms of
// shakeEyeRange is added to x, y and z of the eye, and the same for the
// target.
void CameraTrackShakeStep(CameraTrack* track);

// The track a script names: 0 to 2, or 0xffff for the current track; null
// for any other value.
CameraTrack* CameraTrackAt(uint32_t index);

// The steps a track is made of, which the camera path controller shares.
// One frame of a point's motion: 1 blend (t += step; vecB reached at t 1),
// 2 velocity with acceleration for `frames` frames, 3 to 6 the path
// followers in the given form; other modes leave the point alone.
void CameraChannelStep(CameraChannel* ch, Vec4* p, PathFollowForm form);
// One frame of a roll channel: mode 1 the blend from `step` to `t` over
// keyCount frames, wrapped once into -pi..pi, ending on endValue; mode 2
// the angle curve, ending on its last key.
void CameraRollStep(CameraScalarChannel* ch, float* roll);
// The sum of `terms` random values RandomFloatScaled(range), drawn in order.
float CameraShakeSum(int32_t terms, float range);
// Writes a pose into the host camera: eye (point 1), target (point 0), each
// first transformed by `matrix` when one is given, then roll and projection.
void CameraPoseWrite(void* camera, const Mat4* matrix, const Vec4* eye, const Vec4* target, float roll, float fov);
