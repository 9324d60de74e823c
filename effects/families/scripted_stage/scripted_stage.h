// Routines the scripted staging effects share: the screen shake task and
// its starter, the value-fade starter, the per-frame routine that keeps an
// instance on a caster bone and the one that turns an instance to face the
// camera.
#pragma once

#include <stdint.h>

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
