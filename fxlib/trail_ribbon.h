// Trail ribbons: a chain of camera-facing sprites along the last 32
// positions of a moving point, placed at even arc-length spacing from the
// newest point back, with colour and size running from head to tail; the
// sprite trail, the same chain with each sprite rolled and shifted in its
// animation by a seed the trail keeps; the walk back along a ring of
// positions both place their sprites by; and the trail shot, a
// particle-program instance flying at a target with a ribbon behind it.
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

// A sprite trail: the positions a point passed, drawn as sprites spaced
// along them from the newest back, each rolled and shifted in its animation
// by the trail's seed.
struct SpriteTrail {
  SpriteAnimState sprite;               // 0x000 handle, mode, frame index, timer
  Vec4 slots[kTrailPositions];          // 0x00c ring of positions
  uint8_t headColor[4];                 // 0x20c RGBA
  uint8_t tailColor[4];                 // 0x210
  float headScale;                      // 0x214
  float tailScale;                      // 0x218
  float spacing;                        // 0x21c distance between two sprites
  int32_t seed;                         // 0x220 16-bit random value fixed at initialisation
  int32_t writeIndex;                   // 0x224 0 to 31: where the next position goes
  int32_t spriteCount;                  // 0x228
  uint8_t slotFlags[kTrailPositions];   // 0x22c 1 once the slot holds a position
};
static_assert(sizeof(SpriteTrail) == 0x24c);
static_assert(__builtin_offsetof(SpriteTrail, slots) == 0x00c);
static_assert(__builtin_offsetof(SpriteTrail, headColor) == 0x20c);
static_assert(__builtin_offsetof(SpriteTrail, seed) == 0x220);
static_assert(__builtin_offsetof(SpriteTrail, spriteCount) == 0x228);
static_assert(__builtin_offsetof(SpriteTrail, slotFlags) == 0x22c);

// The walk back along a ring of positions from the newest, one segment a
// sprite at the most: `along` is the distance along the current segment at
// which the next sprite sits.
struct TrailWalk {
  int32_t cursor;        // the position the next segment starts at
  int32_t segmentsLeft;  // the ring holds 31 segments
  float along;
  float length;          // of the current segment
  Vec4 start;            // the current segment's start (the newer end)
  Vec4 span;             // from its start to its older end
};
enum class TrailStep { kEnd, kSkip, kPlace };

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
// The walk from the position at `newest`.
TrailWalk TrailWalkFrom(int32_t newest);
// Readies the walk for its next sprite. While the current segment reaches
// past `along` the sprite is placed on it (kPlace); else the walk takes the
// next older segment (VecSub for its span), with its length truncated to
// whole units when `wholeLengths`: kEnd when its older end is a slot that
// `filled` (when given) does not mark 1, or when the ring is walked round;
// kSkip when it has length 0 (the sprite is not placed); else kPlace.
TrailStep TrailWalkStep(TrailWalk* w, const Vec4* positions, const uint8_t* filled, bool wholeLengths);
// The sprite's point: `along` the segment from its start (VecAdd), and the
// next sprite `spacing` farther; the start itself once `along` has reached
// the segment's end.
Vec4 TrailWalkPoint(TrailWalk* w, float spacing);

// Sprite trail: the sprite (mode 1, frame -1, timer 512), head colour 128,
// tail colour 0, scales 1.0, the seed from rand(), write index 0, no slot
// filled. Spacing and sprite count are the caller's.
void SpriteTrailInit(SpriteTrail* trail, int32_t handle);
// Records the position at the write index (an index outside the ring is
// taken as 0), marks the slot filled and moves the index on; returns the
// slot written.
int32_t SpriteTrailPush(SpriteTrail* trail, const Vec4* position);
// The next value of a trail sprite's seed (a 16-bit step per sprite).
inline uint32_t SpriteTrailSeedStep(uint32_t seed) { return (seed * 2061 + 7) & 0xffff; }
// Sprite i of n: its colour from head to tail (into `color`) and its scale,
// (i + 1) / n of the way from the head scale to the tail scale.
float SpriteTrailShade(const SpriteTrail* trail, int32_t i, int32_t n, uint8_t* color);
// The roll of a sprite, -pi to pi by its seed.
float SpriteTrailRoll(uint32_t seed);
// The frame a sprite shows: the animation's own frame shifted by the seed,
// within the resource's `frames` (above 0).
const SpriteFrameEntry* SpriteTrailFrame(const SpriteTrail* trail, const uint8_t* resource, int32_t frames,
                                         uint32_t seed);

// How a sprite trail draws: `project` multiplies the sprite matrices by the
// projection (else they stay in view space); `depthCopy` also hands the
// host a copy 3 units nearer; `keyedQuads` draws sprite i as its own cached
// primitive (trail sprite, i), else all as (trail sprite, 0);
// `wholeLengths` truncates segment lengths to whole units.
struct SpriteTrailForm {
  bool project;
  bool depthCopy;
  bool keyedQuads;
  bool wholeLengths;
};
// Adds the position to the trail and draws up to its sprite count of
// sprites back along it from the newest point (the walk ends at a slot not
// yet filled): colour and scale from head to tail, each sprite rolled and
// shifted in its animation by the trail's fixed seed; rows 0 to 2 of g give
// their size.
void SpriteTrailDraw(SpriteTrail* t, const Mat4* g, const Vec4* position, const SpriteTrailForm& form);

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
