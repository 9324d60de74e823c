// The sprite pool of the spark-cloud members: a fixed array of particles,
// each a point with a velocity and a life carrying one animated billboard
// sprite, stepped and drawn once per frame by an emitter row of the member's
// table and drawn through the host's primitive cache under the key (sprite
// item, record index).
//
// A member keeps one pool, its records in a block of its work area, and the
// one draw record all its sprites are drawn with. The emitter row's start
// prepares the draw record and the pool; its per-frame routine emits, steps
// and draws. A particle's cached sprite is released when it dies, and the
// sprites of the particles still alive when the emitter row ends early (by
// the table's flush) are released by SpritePoolRelease, the emitter row's
// end routine, so that no key stays in the host's cache.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/sprite_records.h"

// The drawn sprite of a particle: its item's handle, the current frame entry
// and image of the item, the animation timer, and where and how it is drawn.
struct SpriteRecord {
  int32_t handle;             // 0x00 HandleFromAddress of the sprite item (0: none)
  const uint8_t* frameEntry;  // 0x04 the current entry of the item's frame table
  int16_t frameIndex;         // 0x08
  uint16_t reserved0;
  const uint8_t* image;       // 0x0c the current image: the item plus the entry's image offset
  uint16_t timer;             // 0x10 1/512 frames; wraps as a 16-bit word
  uint16_t reserved1;
  Vec4 position;              // 0x14 where it is drawn (world space)
  float scale;                // 0x24
  float rotation;             // 0x28 about the view axis, radians
  int32_t color[3];           // 0x2c r, g, b, 0 to 255
  float alpha;                // 0x38 0 to 1
};
static_assert(sizeof(SpriteRecord) == 60);
// The handle and the frame index lie where a SpriteAnimState has them: the
// host reads either through the same argument of its sprite routines.
static_assert(__builtin_offsetof(SpriteRecord, handle) == __builtin_offsetof(SpriteAnimState, handle));
static_assert(__builtin_offsetof(SpriteRecord, frameIndex) == __builtin_offsetof(SpriteAnimState, frameIndex));
static_assert(__builtin_offsetof(SpriteRecord, image) == 0x0c);
static_assert(__builtin_offsetof(SpriteRecord, timer) == 0x10);
static_assert(__builtin_offsetof(SpriteRecord, position) == 0x14);
static_assert(__builtin_offsetof(SpriteRecord, color) == 0x2c);
static_assert(__builtin_offsetof(SpriteRecord, alpha) == 0x38);

// A sprite item (package kind 4, host data read in place): a 16-bit frame
// count at +4, then from +0x10 one 8-byte entry per frame: a signed 16-bit
// image offset from the item's start, a 16-bit duration in 1/512 frames, and
// four bytes of the host's.
constexpr uint32_t kSpriteItemCountOffset = 4;
constexpr uint32_t kSpriteItemFirstEntry = 0x10;
constexpr uint32_t kSpriteItemEntrySize = 8;

// Particle flags.
constexpr int32_t kSpriteImmortal = 1;   // no countdown
constexpr int32_t kSpriteFadeLife = 2;   // alpha = life / life total
constexpr int32_t kSpriteColorLife = 4;  // colour and alpha from the start to the end colour
constexpr int32_t kSpriteScaleLife = 8;  // scale from the start to the end scale

struct SpriteParticle {
  int32_t active;          // 0x00 0 free, 1 in use
  Vec4 position;           // 0x04 w 1.0
  Vec4 velocity;           // 0x14 added to the position every step
  int32_t lifeTotal;       // 0x24 life at emission
  int32_t life;            // 0x28 frames left
  int32_t flags;           // 0x2c kSprite* bits
  SpriteRecord sprite;     // 0x30
  int32_t startColor[4];   // 0x6c r, g, b, a (a on a 0..127 scale)
  int32_t endColor[4];     // 0x7c
  float startScale;        // 0x8c
  float endScale;          // 0x90
};
static_assert(sizeof(SpriteParticle) == 148);
static_assert(__builtin_offsetof(SpriteParticle, sprite) == 0x30);
static_assert(__builtin_offsetof(SpriteParticle, startColor) == 0x6c);
static_assert(__builtin_offsetof(SpriteParticle, endScale) == 0x90);

struct SpritePool {
  int32_t count;             // records in the array
  SpriteParticle* records;
  int32_t gravityOn;         // nonzero: every step adds gravity to the velocity's y
  float gravity;
  int32_t dragOn;            // nonzero: every step shortens the velocity by drag
  float drag;
  int32_t transformOn;       // nonzero: positions are transformed by the matrix before drawing
  Mat4 matrix;
};

// The member's one draw record, and the scratch word its draw routine sets
// to block 2 of the work area every frame.
extern SpriteDrawParams SpritePoolDrawRecord;
extern void* SpriteScratch;

// Clears the draw record, sets its 16-bit word at +2 to 128 and its colour
// word (+4) to `color`.
void SpriteDrawRecordPrepare(uint32_t color);

// Clears the pool: `count` records at `records` (none when records is null),
// every record free, gravity, drag and transform off.
void SpritePoolInit(SpritePool* pool, SpriteParticle* records, int32_t count);
// The first free record made active: life 60, its sprite set up on the item,
// position (0, 0, 0, 1), velocity 0. Null when every record is active.
SpriteParticle* SpritePoolAlloc(SpritePool* pool, const void* item);
// The sprite on frame 0 of the item: handle, first entry and its image and
// duration, position (0, 0, 0, 1), scale 1, colour 128, alpha 1. A null item
// leaves the sprite cleared with handle 0 (it is never drawn).
void SpriteRecordInit(SpriteRecord* sprite, const void* item);
// One step of a particle's life, colour, scale and position: 0 once it has
// died, 1 while it lives.
int SpriteParticleStep(SpriteParticle* p);
// Steps every active record in index order: the living get gravity and drag,
// the dead release their cached sprite and are cleared.
void SpritePoolStep(SpritePool* pool);
// Draws every active record (position transformed by the pool's matrix when
// the transform is on); returns the scratch word the draws leave.
void* SpritePoolDraw(SpritePool* pool, void* scratch);
// Draws one sprite through the primitive cache and advances its animation:
// the scratch argument, or 0 (with a debug warning) when its item is missing.
void* SpriteDrawCached(SpriteRecord* sprite, void* scratch, int32_t index);
// Releases the cached sprites of every active record and clears them.
void SpritePoolRelease(SpritePool* pool);

// The emission every spark routine begins with: a record of the item at `at`
// plus a spread of half-width `position_spread` on x, y and z, a velocity of
// spreads of half-width `velocity_spread`, and a random rotation, the random
// values drawn in that order. Null (and nothing drawn) when the pool is full.
SpriteParticle* SpriteEmitScattered(SpritePool* pool, const void* item, const Vec4& at, float position_spread,
                                    float velocity_spread);

// The host-signalled draw routine of the members with a pool and one table
// in the global state: the scratch word set to block 2, then the table's
// signal draw.
int TimedTableSignalDrawSprites();
