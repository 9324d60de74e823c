// The screen zoom: a task that draws a copy of the screen whose source
// window shrinks toward a point projected to the screen (an actor's point, a
// bone, a camera track's look-at point, or a point the effect computes), by
// a quadratic Bezier factor over its frames, then fades it out.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/task_pool.h"

struct ScreenZoom;
using ScreenZoomCallback = void (*)(ScreenZoom*);

// Point modes.
enum ScreenZoomPoint : int16_t {
  kZoomPointScreen = 0,     // screenX, screenY as the effect set them
  kZoomPointActor = 1,      // ActorReferencePoint(targetPosition, mode pointArg)
  kZoomPointBone = 2,       // ActorPartPosition(targetPosition, bone pointArg, null)
  kZoomPointBoneOffset = 3, // the same with boneVector as the third word
  kZoomPointTrack = 4,      // look-at point of camera track pointArg (-1: the current track)
  kZoomPointCallback = 5,   // pointCallback sets screenX, screenY
};

constexpr uint16_t kZoomEnded = 0x8000;

// Screen conventions: the host screen is 512 x 416 pixels; projected points
// come in 1/16 pixel with the screen's top-left corner at (1792, 1840).
constexpr int32_t kScreenWidth = 512;
constexpr int32_t kScreenHeight = 416;
constexpr int32_t kScreenOriginX = 1792;
constexpr int32_t kScreenOriginY = 1840;

// The effect fills everything but screenX, screenY (unless its point mode
// is 0) and zoomFlags.
struct ScreenZoom {
  Vec4 boneVector;                 // third word of the bone form of mode 3
  uint8_t color[4];                // R, G, B, A; 128 = full
  ScreenZoomCallback pointCallback;
  float zoomWeights[3];            // Bezier weights w0, w1, w2 of the zoom factor (kept below 0.5)
  int32_t totalFrames;
  int32_t framesLeft;
  int32_t fadeFrames;              // frames after the zoom in which the alpha halves
  int32_t delay;                   // frames before the first drawing
  int32_t screenX, screenY;        // the point on the screen, pixels
  int32_t targetPosition;          // battle position of the actor (-1 the caster)
  int32_t pointArg;                // reference mode, bone, or track index
  int16_t pointMode;               // ScreenZoomPoint
  uint16_t zoomFlags;              // kZoomEnded once the task has ended
};
static_assert(sizeof(ScreenZoom) == 72);
static_assert(__builtin_offsetof(ScreenZoom, color) == 16);
static_assert(__builtin_offsetof(ScreenZoom, pointCallback) == 20);
static_assert(__builtin_offsetof(ScreenZoom, zoomWeights) == 24);
static_assert(__builtin_offsetof(ScreenZoom, totalFrames) == 36);
static_assert(__builtin_offsetof(ScreenZoom, delay) == 48);
static_assert(__builtin_offsetof(ScreenZoom, screenX) == 52);
static_assert(__builtin_offsetof(ScreenZoom, targetPosition) == 60);
static_assert(__builtin_offsetof(ScreenZoom, pointMode) == 68);
static_assert(__builtin_offsetof(ScreenZoom, zoomFlags) == 70);

// Written by ScreenPointProject, read by ScreenZoomTask: a world point with
// w = 1 in point modes 1 to 4, screen fractions with w = 0 otherwise.
extern Vec4 ScreenZoomCentre;

// The zoom's point on the screen (screenX, screenY) and ScreenZoomCentre.
void ScreenPointProject(ScreenZoom* z);
// The zoom task (data: the ScreenZoom): after the delay it draws totalFrames
// + 1 frames with the factor running from its start to its end, then
// fadeFrames more at the end factor, the alpha halved after each frame from
// the last zoom frame on, and ends (zoomFlags 0x8000, node freed) after the
// last of them.
void ScreenZoomTask(TaskNode* node);
// `frames` frames (total and to go) and 8 fade frames, flags cleared, the
// task appended in phase 0; the node, or null when the task pool is full.
TaskNode* ScreenZoomStart(ScreenZoom* z, int32_t frames = 60);
// A grey zoom (128, 128, 128, `alpha`) toward camera track 0's look-at
// point: the record cleared, then the factor's weights, the delay and
// ScreenZoomStart with `frames`; the node, or null when the pool is full.
TaskNode* ScreenZoomTrackStart(ScreenZoom* z, uint8_t alpha, const float (&weights)[3], int32_t delay,
                               int32_t frames);
// The same grey zoom toward bone `bone` of the actor at battle position
// `position` (-1 the caster).
TaskNode* ScreenZoomBoneStart(ScreenZoom* z, uint8_t alpha, int32_t position, int32_t bone,
                              const float (&weights)[3], int32_t delay, int32_t frames);
