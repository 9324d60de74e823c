// Routines the scripted staging effects share: the screen shake task and
// its starter, the value-fade starter, the per-frame routine that keeps an
// instance on a caster bone and the one that turns an instance to face the
// camera, and the walk and cached block draw of the meshes of the loaded
// model's parts.
#pragma once

#include <stdint.h>

#include "frame/fmath.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_records.h"
#include "fxlib/task_pool.h"

// The shake task on a ScreenShakeRecord (phase 1): after the delay the
// amplitude follows the two quadratic curves, randomised per axis when the
// record asks, negated while the frames left are odd; the larger magnitude
// of the frame wins per axis. At the end the end routine runs and the task
// frees itself unless the record keeps it.
void Spell0307ShakeTask(TaskNode* node);

// Fills the record (t 0) and appends the shake task in phase 1; the node, or
// null when the task pool is full.
struct Spell0307ShakeCurve {
  float x[3];
  float y[3];
  float dt;
  int32_t frames;
  uint16_t flags;
  int32_t delay;
};
TaskNode* Spell0307ShakeStart(ScreenShakeRecord* record, const Spell0307ShakeCurve& curve);

// Frames left = total = frames, flags 0, ValueFadeTask appended in phase 1;
// the caller has set the end routine, the two values and the delay.
TaskNode* Spell0307ValueFadeStart(ValueFadeRecord* record, int32_t frames);

// Instance per-frame routine: the instance's position is the caster's bone
// named by its user word, w 1.0.
void Spell0307BoneFollow(PppInstance* p);

// Instance per-frame routine: the instance's matrix rows are the transpose
// of the camera's view matrix.
void Spell0307Billboard(PppInstance* p);

// The parts of the model the PppManager's model word names: 32-byte entries
// from byte `listOffset` of the model, the mesh address in word 7 of each.
uint8_t* StagePartEntry(uint32_t listOffset, int k);
const uint8_t* StagePartMesh(uint32_t listOffset, int k);

// The mean of a mesh's face centres, w 1.0: the face groups (primitive list
// at byte 4, vertices of three 16-bit coordinates at byte 8, face total at
// byte 16; a 16-byte header with the type at byte 1 and the count at byte 2)
// are read until their counts reach the total; a triangle (type 2, 32
// bytes, indices at 12) adds its corner sum divided by 3, a quad (type 6, 40
// bytes, indices at 16) by 4, other groups only their header. The sum is
// divided by the total when it is above 0; a null mesh gives the origin.
Vec4 StageMeshCentre(const uint8_t* mesh);

// The host's draw record of a cached block, as the effects fill it.
struct StageBlockRecord {
  uint32_t size;          // 524
  uint32_t drawHandle;
  uint16_t flags;         // 0x8000
  uint8_t mode;
  uint8_t pad;
  uint32_t words3to5[3];
  uint32_t color;         // 0x804c4c4c
  uint32_t word7;
  const Mat4* worldView;  // word 8
  uint32_t words9to12[4];
  void* frameBuffer;      // word 13
  uint32_t words14to16[3];
  uint32_t word17;
  uint32_t word18;
  uint8_t rest[584 - 76];
};
static_assert(sizeof(StageBlockRecord) == 584);
static_assert(__builtin_offsetof(StageBlockRecord, color) == 24);
static_assert(__builtin_offsetof(StageBlockRecord, worldView) == 32);
static_assert(__builtin_offsetof(StageBlockRecord, frameBuffer) == 52);
static_assert(__builtin_offsetof(StageBlockRecord, word17) == 68);

// Clears the record and fills its size, draw handle, flags and colour.
void StageBlockRecordInit(StageBlockRecord* r);

// Draws `mesh` with the world matrix `m` through the host's primitive
// cache, keyed by the mesh: `worldView` = view x m, named by the record with
// `frameBuffer` and word 17 cleared; under the lock the cached block is
// updated and drawn, or built from the record's 584 bytes the first time.
// With `fetchProjection` the camera's projection matrix is read first.
void StageBlockDraw(const uint8_t* mesh, const Mat4* m, StageBlockRecord* r, Mat4* worldView,
                    void* frameBuffer, bool fetchProjection);

// Drops the cached block of each of the `count` part entries from
// `listOffset`, keyed by the entry, one lock around each release.
void StagePartBlocksRelease(uint32_t listOffset, int count);
