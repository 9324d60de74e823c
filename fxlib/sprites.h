// The effects' own sprites: the flip-book stepper, the cached-sprite draw
// shared by the particle pool, the sprite rings and the trail ribbons, the
// per-frame reset of the shared draw record, and the small steps those
// drawers have in common (colour ramp, spin wrap, view-space placement).
#pragma once

#include <stdint.h>

#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/types.h"
#include "fxlib/sprite_records.h"
#include "fxlib/task_pool.h"

// The effect's draw record and the work buffer its set-up gives it.
extern SpriteDrawParams EffectSpriteParams;
extern void* EffectSpriteWorkBuffer;

// One step of the animation: the entry to show now. Null when the resource
// cannot be resolved or has no frames (nothing is drawn then; an animation
// of no frames has ended: it stops playing).
const SpriteFrameEntry* SpriteAnimStep(SpriteAnimState* a);

// Draws one sprite as the cached primitive (model of the sprite, slot):
// found, it is updated and drawn; else it is built with the entry image's
// blend bits and the mode bits of the record's depth matrix. Every cache call
// runs with the host lock int at 1. A null entry draws nothing.
void SpriteDraw(const SpriteAnimState* a, const SpriteFrameEntry* entry, SpriteDrawParams* params, int32_t slot);
// The form without a slot: slot 0.
void SpriteDraw(const SpriteAnimState* a, const SpriteFrameEntry* entry, SpriteDrawParams* params);
// The same draw under a key the caller made (a ribbon's own owner and index).
void SpriteDrawKeyed(const SpriteAnimState* a, const SpriteFrameEntry* entry, SpriteDrawParams* params,
                     uint64_t key);

// Task routine (phase 1): clears EffectSpriteParams, sets its draw flag and
// stores EffectSpriteWorkBuffer, so that every frame's drawing starts from a
// cleared record.
void SpriteDrawParamsReset(TaskNode* node);
// Appends that task in phase 1; null when the task pool is full.
TaskNode* SpriteDrawParamsResetStart();

// --- steps the drawers share ---

// One frame of a colour ramp: with frames > 0 each byte is
// (from x (frames - k) + to x k) / frames with k = |counter|, the counter
// advances and the ramp stops once it passes the frames; without a ramp the
// colour is `after`.
void SpriteColorRamp(int32_t* frames, int32_t* counter, const uint8_t from[4], const uint8_t to[4],
                     const uint8_t after[4], uint8_t out[4]);
// W = S turned about Z by `spin` (S: the identity the caller fetched once,
// given `scale` on its diagonal here), with row 3 the view-space position of
// `position` under V.
void SpriteViewMatrix(Mat4* w, Mat4* s, const Mat4* view, float scale, float spin, const Vec4* position);

// Releases the cached primitive (owner, id) with the host lock int at 1.
void SpritePrimRelease(void* owner, int32_t id);

// The lifetime rule of the particle pool and every ring: a record whose
// animation has stopped with a negative lifetime is not drawn and ends now; a
// positive lifetime counts down after the draw and frees the record at 0.
template <class Record>
void SpriteDrawAndAge(Record& r, SpriteDrawParams& params, int32_t slot) {
  const SpriteFrameEntry* entry = SpriteAnimStep(&r.anim);
  if (r.lifetime < 0 && r.anim.playing != 1)
    r.lifetime = 1;
  else
    SpriteDraw(&r.anim, entry, &params, slot);
  if (r.lifetime > 0) {
    r.lifetime -= 1;
    if (r.lifetime == 0) r.used = 0;
  }
}

// Releases (model of record i, j) for every record i and every index j below
// the count; nothing without records.
template <class Record>
void SpriteRecordsRelease(const Record* records, int32_t count) {
  if (records == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    void* model = Host::HandleResolve(records[i].anim.handle);
    for (int32_t j = 0; j < count; ++j) SpritePrimRelease(model, j);
  }
}

// Gives a pool or ring its records, all free, and appends its task (phase 0,
// data 0); returns the task, null when the task pool is full.
template <class Ring, class Record>
TaskNode* SpriteRecordsStart(Ring& ring, Record* records, int32_t count, TaskRoutine task) {
  ring.records = records;
  for (int32_t i = 0; i < count; ++i) records[i].used = 0;
  ring.cursor = 0;
  ring.count = count;
  ring.liveCount = 0;
  ring.task = TaskStart(task, 0, 0);
  return ring.task;
}

// Takes the next free record of a ring or pool from its cursor on, wrapping
// once: marks it used with the grey colour ramp reset and moves the cursor
// past it; null when every record is in use.
template <class Ring>
auto SpriteRecordTake(Ring& ring) -> decltype(ring.records) {
  const int32_t n = ring.count;
  if (n <= 0 || ring.records == nullptr) return nullptr;
  int32_t c = ring.cursor >= 0 && ring.cursor < n ? ring.cursor : 0;
  for (int32_t tries = 0; tries < n; ++tries) {
    auto& r = ring.records[c];
    c = c + 1 < n ? c + 1 : 0;
    if (r.used != 0) continue;
    r.colorCounter = 0;
    for (int i = 0; i < 4; ++i) {
      r.colorFrom[i] = 0x80;
      r.colorTo[i] = 0x80;
    }
    r.used = 1;
    ring.cursor = c;
    return &r;
  }
  return nullptr;
}
