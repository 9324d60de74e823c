// The part-table scenes: a scene built from particle-program instances
// placed at fixed world positions that a table in the plug-in's data gives
// (position, scale, turn about y, program), faded out by a countdown in the
// instance's user word, and an end reported once the scene's script has
// ended and no instance is live.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/ppp_records.h"
#include "fxlib/script.h"
#include "fxlib/task_pool.h"

// One entry of a part table (28 bytes, in the plug-in's data).
struct PartTableEntry {
  Vec4 position;  // w 1.0
  float scale;
  float rotationY;  // radians
  int32_t program;
};
static_assert(sizeof(PartTableEntry) == 28);

// Set once the scene's script has ended.
extern int32_t PartSceneDone;

// Places a started instance at the entry: base position and turn about y.
void PartPlace(PppInstance* p, const PartTableEntry& e);
// The entry's program started on the record at the entry's scale with no
// start delay (a record still running is restarted), then placed.
PppInstance* PartStart(PppInstance* p, const PartTableEntry& e);
// The same through the immediate creation form.
PppInstance* PartStartImmediate(PppInstance* p, const PartTableEntry& e);

// Fade countdowns in the instance's user word, one step per callback: the
// counter drops by 1; below `span` it ends the instance at 0 (kill flag)
// and otherwise sets its four colour levels to counter x 4096 / `span`.
void PartFadeCountdown(PppInstance* p, int32_t span);
// The parts' fade: the last 63 steps of the counter, killed at 0.
void PartSceneFadeStep(PppInstance* p);

// Reports the end on every pass once the scene is done and no instance is
// live (the instances are stepped first).
void PartSceneEndWatchTask(TaskNode* node);

// The small scenes on the global script: the buffers stored, the program set
// (item 8.0) bound on the manager's work buffer, the done flag cleared, the
// script started, and the timeline task (phase 1) and the end watch (phase
// 2) appended. Their timeline runs the global script and, once it has
// ended, sets the done flag and frees itself.
void PartSceneOnLoaded(void* ppp_work, void* step_buffer, void* sprite_buffer, const ScriptWord* script);
void PartSceneTimelineTask(TaskNode* node);
