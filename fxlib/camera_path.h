// The camera path controller of the frame-driven effects: three camera
// channels (CameraPath), of which an active one writes the host camera every
// frame, each with a motion of its eye and one of its target (the camera
// tracks' motion record, CameraChannel, played by the runtime's path
// followers in their controller form), a roll motion, a field-of-view motion
// and a random shake; and camera shots (CameraShot), records in an effect's
// data that load channel 0 with keyed motions, chained into shot sequences
// by channel 0's shot frame counter.
//
// The controller's state is the one static CameraPaths. An effect keeps its
// own shots and its own reference matrix for channel 0 (the matrix eye and
// target are turned by when useMatrix is set).
//
// A sequence carries its shot count: when the shot frame reaches the end
// frame of its last shot, the last shot is held (its motions have ended on
// their last keys; the counters go on counting) and nothing after the
// sequence is read.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/camera_track.h"
#include "fxlib/curves.h"

// Field-of-view modes.
enum CameraFovMode : int32_t {
  kFovIdle = 0,
  kFovRamp = 1,    // fov := a, then a += b, every frame (no end)
  kFovKeyed = 2,   // a key curve: a += b, fov := CurveSample(keys, keyCount, a)
  kFovEased = 3,   // the same with a eased through the weights, kept below keyCount
};

struct CameraFovMotion {
  const float* keys;     // modes 2 and 3
  const float* weights;  // five easing weights (mode 3)
  float a;               // mode 1: the value written next; modes 2 and 3: the key parameter t
  float b;               // mode 1: the step per frame; modes 2 and 3: dt
  int32_t framesLeft;    // modes 2 and 3: on the frame it runs out, fov := the last key
  int32_t keyCount;
  int32_t mode;          // CameraFovMode
};
static_assert(sizeof(CameraFovMotion) == 28);
static_assert(__builtin_offsetof(CameraFovMotion, a) == 8);
static_assert(__builtin_offsetof(CameraFovMotion, mode) == 24);

// One camera channel. The roll motion is the camera tracks' scalar channel:
// in its mode 1 (blend) t holds the end angle (taken the shorter way from
// the start), step the start angle, endValue the angle set when the blend
// ends and keyCount the total frame count; in its mode 2 (keyed) t and step
// are the key parameter and its step and keyCount the key count.
struct CameraPath {
  Mat4 matrix;                     // turns eye and target before they are sent, when useMatrix is set
  float roll;                      // radians, written to the camera
  Vec4 eye;                        // w 1.0
  Vec4 target;                     // w 1.0
  CameraChannel eyeMotion;
  CameraChannel targetMotion;
  CameraScalarChannel rollMotion;
  CameraFovMotion fovMotion;
  float shakeEyeRange;             // range of each random term added to the eye
  float shakeTargetRange;          // range of each random term added to the target
  int32_t shakeEyeTerms;           // random terms summed per eye component
  int32_t shakeTargetTerms;        // random terms summed per target component
  float fov;                       // written to the camera; 1024.0 after the set-up
  int32_t active;                  // 1: this channel writes the camera
  uint8_t shakeOn;                 // 1: shake every running frame
  uint8_t useMatrix;               // nonzero: eye and target are turned by `matrix`
  int16_t shotFrame;               // the shot frame counter (channel 0 only)
};
static_assert(sizeof(CameraPath) == 312);
static_assert(__builtin_offsetof(CameraPath, roll) == 64);
static_assert(__builtin_offsetof(CameraPath, eye) == 68);
static_assert(__builtin_offsetof(CameraPath, target) == 84);
static_assert(__builtin_offsetof(CameraPath, eyeMotion) == 100);
static_assert(__builtin_offsetof(CameraPath, targetMotion) == 164);
static_assert(__builtin_offsetof(CameraPath, rollMotion) == 228);
static_assert(__builtin_offsetof(CameraPath, fovMotion) == 256);
static_assert(__builtin_offsetof(CameraPath, shakeEyeRange) == 284);
static_assert(__builtin_offsetof(CameraPath, shakeEyeTerms) == 292);
static_assert(__builtin_offsetof(CameraPath, fov) == 300);
static_assert(__builtin_offsetof(CameraPath, active) == 304);
static_assert(__builtin_offsetof(CameraPath, shakeOn) == 308);
static_assert(__builtin_offsetof(CameraPath, useMatrix) == 309);
static_assert(__builtin_offsetof(CameraPath, shotFrame) == 310);

// A camera shot, read in place from an effect's data; the shots of a
// sequence are consecutive, with rising end frames.
struct CameraShot {
  const float* eyeKeys;     // key triples
  int32_t eyeKeyCount;
  const float* targetKeys;  // key triples
  int32_t targetKeyCount;
  const float* weights;     // five easing weights, or null for linear motion
  float fovFrom;            // fovFrom and fovTo are the two keys of the eased field of view
  float fovTo;
  float rollFrom;           // radians
  float rollTo;
  int32_t endFrame;         // the shot frame at which the next shot is loaded, counted from the sequence's start
};
static_assert(sizeof(CameraShot) == 40);
static_assert(__builtin_offsetof(CameraShot, weights) == 16);
static_assert(__builtin_offsetof(CameraShot, fovFrom) == 20);
static_assert(__builtin_offsetof(CameraShot, fovTo) == 24);
static_assert(__builtin_offsetof(CameraShot, endFrame) == 36);

constexpr int kCameraPaths = 3;
constexpr float kCameraPathFov = 1024.0f;

struct CameraPathSet {
  CameraPath channels[kCameraPaths];
  int32_t current;         // the current channel index
  void* camera;            // the host camera the channels write
  // The shot sequence: its current shot (null: no sequence), the shot's
  // index and the frames since it was loaded, and the sequence's shot count.
  const CameraShot* shot;
  int32_t shotIndex;
  int32_t shotLocalFrame;
  int32_t shotCount;
};

extern CameraPathSet CameraPaths;

// Takes the camera (CameraAcquire(8, 0, 7)), takes control of it, puts both
// its points back and clears the three channels: not active, no shake, no
// matrix, all four motions idle, eye and target at the origin with w 1.0,
// roll 0, fov 1024; channel 0 current. Other words keep their values.
void CameraPathSetup();
// Makes channel `index` the one that writes the camera: the current
// channel's active flag cleared, channel `index` active and current.
void CameraPathSelect(int32_t index);
// One frame of the three channels, in order. In a running frame
// (SceneIsRunning, asked once per channel) the target motion, the eye
// motion, the roll, the field of view and the shake advance; then, in
// paused frames too, an active channel writes the camera (the last active
// channel wins).
void CameraPathStep();
// Adds to each of eye x, y and z the sum of shakeEyeTerms random values
// RandomFloatScaled(shakeEyeRange), then to target x, y and z the same with
// the target's terms and range.
void CameraPathShake(CameraPath* channel);
// Switches a channel's shake on with the two ranges and one term each.
// Effects switch it off by clearing shakeOn.
void CameraPathShakeSet(CameraPath* channel, float eyeRange, float targetRange);

// Loads a shot into channel 0, to run R = endFrame - shotFrame frames: eye
// and target along their keys (linear: dt = 1 / (R / keys), the frames per
// key an integer of at least 1; eased: dt = 1 / R through the weights), the
// field of view as a ramp from fovFrom to fovTo (eased: the two as keys,
// running 2R frames), the roll from rollFrom to rollTo the shorter way.
void CameraShotLoad(const CameraShot* shot);
// Makes a sequence of `count` shots current and loads its first shot: shot
// frame, shot index and shot-local frame 0.
void CameraShotSequenceStart(const CameraShot* sequence, int32_t count);
// Ends the sequence: no shot current (the effect then stops stepping the
// camera).
void CameraShotSequenceClear();
// One frame of the shot counters: c = shotFrame, shotFrame = c + 1; with a
// shot current its local frame counts, and when c is its end frame the next
// shot of the sequence is loaded (the last shot is held).
void CameraShotAdvance();

