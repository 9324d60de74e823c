// Trail ribbons: a chain of camera-facing sprites along the last 32
// positions of a moving point, placed at even arc-length spacing from the
// newest point back, with colour and size running from head to tail; and the
// trail shot, a particle-program instance flying at a target with a ribbon
// behind it.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/ppp_records.h"
#include "fxlib/sprite_records.h"
#include "fxlib/task_pool.h"

constexpr int32_t kTrailPositions = 32;

struct TrailRibbon {
  SpriteAnimState anim;               // 0x000 the sprite of every element
  Vec4 positions[kTrailPositions];    // 0x00c ring of the last positions
  uint8_t colorHead[4];               // 0x20c RGBA of the first sprite
  uint8_t colorTail[4];               // 0x210 RGBA toward the end
  float scaleHead;                    // 0x214
  float scaleTail;                    // 0x218
  float spacing;                      // 0x21c arc length between sprites
  int32_t writeIndex;                 // 0x220 slot of the newest position
  int32_t spriteCount;                // 0x224 sprites to place
};
static_assert(sizeof(TrailRibbon) == 0x228);
static_assert(__builtin_offsetof(TrailRibbon, positions) == 0x00c);
static_assert(__builtin_offsetof(TrailRibbon, colorHead) == 0x20c);
static_assert(__builtin_offsetof(TrailRibbon, writeIndex) == 0x220);
static_assert(__builtin_offsetof(TrailRibbon, spriteCount) == 0x224);

struct TrailShot;
using TrailShotCallback = void (*)(TrailShot*);

constexpr uint16_t kTrailShotRibbon = 0x0001;        // the shot draws a ribbon
constexpr uint16_t kTrailShotKeepInstance = 0x0002;  // keep the instance on arrival
constexpr uint16_t kTrailShotEnded = 0x8000;

struct TrailShot {
  PppInstance instance;               // 0x000 flies: its translation is the shot's point
  TrailRibbon ribbon;                 // 0x128
  Vec4 target;                        // 0x350
  Vec4 velocity;                      // 0x360
  PppManager* manager;                // 0x370 whose list holds the instance
  TrailShotCallback flightCallback;   // 0x374 every flight frame, or null
  TrailShotCallback arrivalCallback;  // 0x378 once on arrival, or null
  float speed;                        // 0x37c
  float width;                        // 0x380 size of the ribbon's sprites
  int32_t delay;                      // 0x384 > 0 frames to wait; 0 first flight frame; -1 flying
  uint16_t shotFlags;                 // 0x388
};
static_assert(__builtin_offsetof(TrailShot, ribbon) == 0x128);
static_assert(__builtin_offsetof(TrailShot, target) == 0x350);
static_assert(__builtin_offsetof(TrailShot, shotFlags) == 0x388);

// The identity with d as its x, y and z scale: the sprite matrix of a trail.
Mat4 TrailScaleMatrix(float d);

// anim = (handle, playing, frame -1, timer 512); head colour 0x80 in each
// byte, tail colour 0; write index 0; head and tail scale 1.0; every position
// = *start. The owner sets spacing and spriteCount.
void TrailRibbonInit(TrailRibbon* r, int32_t handle, const Vec4* start);
// Appends the position and draws up to spriteCount sprites along the trail,
// sprite 0 on the newest point and each further one `spacing` farther back;
// rows 0 to 2 of m give the sprites' size and orientation. A sprite whose
// alpha is 0, and one that falls on a segment of length 0, is not drawn.
// Sprite k is the cached primitive (ribbon, k).
void TrailRibbonDraw(TrailRibbon* r, const Mat4* m, const Vec4* position);
// Releases the ribbon's cached sprites (ribbon, 0) to (ribbon, n - 1), each
// under the host lock: n is the most sprites its owner lets it draw.
void TrailRibbonRelease(TrailRibbon* r, int32_t n);

// Aims the shot's instance at its target (pitch, yaw), sets its velocity and
// speed and appends its flight task (phase 0, data = the shot); returns the
// task, null when the task pool is full. The caller sets the delay.
TaskNode* TrailRibbonTaskStart(TrailShot* s, float speed);
// The flight: waits out the delay, moves by the velocity each frame, and on
// arrival puts the instance on the target, drops it (unless kept) and either
// fades the ribbon (TrailShotFadeTask) or ends.
void TrailShotTask(TaskNode* node);
// The ribbon at the target, halving its sprite count each frame; ends with
// the count at 0.
void TrailShotFadeTask(TaskNode* node);
