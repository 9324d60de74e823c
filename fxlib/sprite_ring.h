// Sprite rings: a fixed ring of sprite records with a round-robin allocator
// and one draw task, without start delays, acceleration, scale ramps or the
// particle pool's model cache; the bounce ring, whose sprites fall and bounce
// off a ground height; and the end-time release of the shard sprites the
// shard field family keeps in its work area.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/sprite_records.h"
#include "fxlib/task_pool.h"

constexpr uint16_t kSpriteRingDepthOffset = 0x0001;  // add depthOffset to the view-space depth

struct SpriteRingRecord {
  SpriteAnimState anim;  // 0x00 its handle is the model handle
  Vec4 position;         // 0x0c the emitter sets w to 1.0
  float velocity[3];     // 0x1c added to the position every frame
  float spin;            // 0x28 about the view axis (the ring does not advance it)
  float scale;           // 0x2c
  float depthOffset;     // 0x30
  int32_t lifetime;      // 0x34 > 0 frames left; 0 endless; < 0 until the animation stops
  int32_t colorFrames;   // 0x38
  int32_t colorCounter;  // 0x3c absolute value used
  uint8_t colorFrom[4];  // 0x40
  uint8_t colorTo[4];    // 0x44 at the ramp end and afterwards
  int32_t used;          // 0x48
  uint16_t spriteFlags;  // 0x4c
};
static_assert(sizeof(SpriteRingRecord) == 80);
static_assert(__builtin_offsetof(SpriteRingRecord, position) == 0x0c);
static_assert(__builtin_offsetof(SpriteRingRecord, lifetime) == 0x34);
static_assert(__builtin_offsetof(SpriteRingRecord, used) == 0x48);
static_assert(__builtin_offsetof(SpriteRingRecord, spriteFlags) == 0x4c);

struct SpriteRing {
  SpriteRingRecord* records;
  int32_t count;      // 128 or 256 by plug-in
  int32_t cursor;
  int32_t liveCount;  // used records seen by the last draw
  TaskNode* task;     // the draw task, or null when the task pool was full
};

extern SpriteRing EffectSpriteRing;

// Frees every record and appends the draw task (phase 0, data 0); returns the
// task, null when the task pool is full (records then allocate but never draw).
TaskNode* SpriteRingInit(SpriteRingRecord* records, int32_t count);
// The first free record from the cursor (wrapping): colour counter 0, both
// colours 0x80 in each byte, flags 0, marked used; null when none is free.
// The emitter then sets the sprite, position, velocity, scale, lifetime and
// colours.
SpriteRingRecord* SpriteRingAlloc();
// Phase-0 task: moves, colours and draws every used record (slot = index),
// with no start delay and no hold test.
void SpriteRingDrawTask(TaskNode* node);
// At the effect's end: releases (model of record i, j) for every record i and
// every index j below the count.
void SpriteRingRelease();

// --- the bounce ring ---

constexpr uint16_t kBounceNoGround = 0x0001;  // fall through the ground height

struct BounceRingRecord;
using BounceRingCallback = void (*)(BounceRingRecord*);

struct BounceRingRecord {
  SpriteAnimState anim;               // 0x00
  Vec4 position;                      // 0x0c
  BounceRingCallback updateCallback;  // 0x1c called after each move, or null
  float velocity[3];                  // 0x20
  float fallSpeed;                    // 0x2c extra downward speed gathered from fallStep
  float fallStep;                     // 0x30 added to fallSpeed every frame
  float bounceFactor;                 // 0x34
  float slideFactor;                  // 0x38 horizontal speed kept at a bounce
  float groundY;                      // 0x3c
  float spin;                         // 0x40
  float spinSpeed;                    // 0x44
  float scale;                        // 0x48
  int32_t lifetime;                   // 0x4c
  int32_t colorFrames;                // 0x50
  int32_t colorCounter;               // 0x54
  uint8_t colorFrom[4];               // 0x58
  uint8_t colorTo[4];                 // 0x5c
  int32_t used;                       // 0x60
  uint16_t bounceFlags;               // 0x64
};
static_assert(sizeof(BounceRingRecord) == 104);
static_assert(__builtin_offsetof(BounceRingRecord, updateCallback) == 0x1c);
static_assert(__builtin_offsetof(BounceRingRecord, groundY) == 0x3c);
static_assert(__builtin_offsetof(BounceRingRecord, used) == 0x60);
static_assert(__builtin_offsetof(BounceRingRecord, bounceFlags) == 0x64);

// The bounce ring's header; its set-up, allocation and release are the
// effect's own and fill it in the same form as the plain ring's.
struct BounceRing {
  BounceRingRecord* records;
  int32_t count;  // 128
  int32_t cursor;
  TaskNode* task;
};

extern BounceRing EffectBounceRing;

// Phase-0 task over EffectBounceRing: as SpriteRingDrawTask, with the falling
// and bouncing motion, the record's callback after each move, a spin that
// advances, no depth matrix, and colour 0x80 in each byte without a ramp.
void BounceRingDrawTask(TaskNode* node);

// --- the bounce-sprite pool ---
//
// The same falling and bouncing sprites over a pool of the effect's own
// records, with its own set-up, allocation and release: the record's fields
// are those of the ring (fall = fallSpeed, gravity = fallStep, friction =
// slideFactor, floorY = groundY, angle = spin, spin = spinSpeed).

using BounceSprite = BounceRingRecord;

struct BounceSpritePool {
  BounceSprite* records;
  int32_t count;
  int32_t cursor;
  int32_t liveCount;
  TaskNode* task;  // the update task, or null when the task pool was full
};

extern BounceSpritePool EffectBounceSpritePool;

// Frees the records, cursor 0, and appends the update task (phase 0, data
// 0); returns the task, null when the task pool is full.
TaskNode* BounceSpritePoolInit(BounceSprite* records, int32_t count);
// From the cursor, round robin, the first free record: colour counter 0,
// both colours 0x80 in each byte, friction 1.0, used; the cursor moves past
// it. Null when every record is in use.
BounceSprite* BounceSpriteAlloc();
// Releases (model of record k, j) for every record k and every index j
// below the count, each under the host lock.
void BounceSpritePoolRelease();
// Phase-0 task: every used record falls, bounces, spins, colours and is
// drawn (slot = its index) as the ring's records are.
void BounceSpriteUpdate(TaskNode* node);

// --- the shard field family's shard sprites ---

constexpr int32_t kShardSpriteRecords = 100;
constexpr int32_t kShardSpriteRecordSize = 200;

// The end-time release of the effect's 100 shard records of 200 bytes and
// their draw task: with no task stored, nothing; otherwise the task is freed,
// the stored address cleared, and for every record i (the owner is the
// record's address) the cached sprites i, i + 1000 and i + 2000 are released.
// A second call releases nothing.
void ShardSpritePoolRelease(TaskNode** task, void* records);
