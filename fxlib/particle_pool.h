// The particle pool: a fixed array of sprite particles with a round-robin
// allocator and one update task that moves, ramps, spins and draws every
// live particle through the host's primitive cache.
//
// Each particle keeps its cached primitive under the key (model of its
// sprite, record index): built once, afterwards updated and drawn. Whenever
// the allocator's cursor wraps, the records' current models are saved in
// ParticleModelCache (four batches), so that ParticlePoolRestoreModels can
// release every primitive at the effect's end. Once the four batches are
// full, a further wrap releases that batch's primitives at once instead of
// saving them (a live particle's primitive is then built again on its next
// draw), so nothing is written past the cache and nothing stays cached.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/sprite_records.h"
#include "fxlib/task_pool.h"

constexpr uint16_t kParticleDepthOffset = 0x0001;  // add depthOffset to the view-space depth
constexpr uint16_t kParticleDrag = 0x0002;         // multiply the acceleration by drag every frame

struct ParticleRecord {
  Vec4 position;             // 0x00 the emitter sets w
  float velocity[3];         // 0x10 added to the position every frame
  float spin;                // 0x1c radians about the view axis
  float acceleration[3];     // 0x20 added to the velocity every frame
  float drag;                // 0x2c
  SpriteAnimState anim;      // 0x30 its handle is also the model handle
  float baseScale;           // 0x3c
  float scaleFactor;         // 0x40 reached at the end of the scale ramp
  float depthOffset;         // 0x44
  float spinSpeed;           // 0x48 radians per frame
  int32_t lifetime;          // 0x4c > 0 frames left; 0 endless; < 0 until the animation stops
  int32_t colorFrames;       // 0x50 colour ramp length (0 none)
  int32_t colorCounter;      // 0x54
  int32_t scaleFrames;       // 0x58 scale ramp length (0 none)
  int32_t scaleCounter;      // 0x5c
  int32_t delay;             // 0x60 frames before the first move and draw
  uint8_t colorFrom[4];      // 0x64
  uint8_t colorTo[4];        // 0x68 at the ramp end and afterwards
  int32_t used;              // 0x6c
  uint16_t particleFlags;    // 0x70
};
static_assert(sizeof(ParticleRecord) == 116);
static_assert(__builtin_offsetof(ParticleRecord, anim) == 0x30);
static_assert(__builtin_offsetof(ParticleRecord, lifetime) == 0x4c);
static_assert(__builtin_offsetof(ParticleRecord, colorFrom) == 0x64);
static_assert(__builtin_offsetof(ParticleRecord, used) == 0x6c);
static_assert(__builtin_offsetof(ParticleRecord, particleFlags) == 0x70);

struct ParticlePool {
  ParticleRecord* records;
  int32_t count;         // 512, 1024 or 256 by plug-in
  int32_t cursor;
  int32_t liveCount;     // used records seen by the last update
  int32_t modelBatches;  // batches of ParticleModelCache filled; never reset
  TaskNode* task;        // the update task, or null when the task pool was full
};

constexpr int32_t kParticleBatchSize = 512;
constexpr int32_t kParticleModelBatches = 4;

extern ParticlePool EffectParticlePool;
extern void* ParticleModelCache[kParticleBatchSize * kParticleModelBatches];

// Frees every record and appends the update task (phase 0, data 0). Returns
// the task; null when the task pool is full (the pool then allocates but
// nothing moves or draws).
TaskNode* ParticlePoolInit(ParticleRecord* records, int32_t count);
// The next free record from the cursor, reset (flags, scale ramp, spin speed,
// delay and colour counter 0, both colours 0x80 in each byte, scale factor
// 1.0) and marked used; null when every record is in use.
ParticleRecord* ParticleAlloc();
// The update task: nothing while the host holds the effect; otherwise every
// used record is counted, and unless delayed moved, ramped, spun, drawn with
// its record index as slot, and its lifetime counted down.
void ParticlePoolUpdate(TaskNode* node);
// Releases the primitive of every record and of every saved batch.
void ParticlePoolRestoreModels();
