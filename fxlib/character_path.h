// The character path task: moves a battle character along a five-point curve
// laid over a base position while it plays a command list, and ends when the
// curve has run out and the list has ended.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/command_list.h"
#include "fxlib/task_pool.h"

struct CharacterPathRecord;
using CharacterPathRoutine = void (*)(CharacterPathRecord*);

constexpr uint16_t kPathStepListInDelay = 0x0001;
constexpr uint16_t kPathDone = 0x8000;

struct CharacterPathRecord {
  CommandListState listState;  // first, so the record is also the list's state
  Vec4 base;                   // the curve is added to this position
  Vec4 final;                  // absolute position once the curve has run out
  Vec4 points[5];              // P0 to P4 (x, y, z used)
  CharacterPathRoutine perFrame;    // every frame while the curve runs, and on its last
  CharacterPathRoutine endRoutine;  // once, on the frame the curve runs out
  float t;
  float step;
  int32_t character;
  int32_t framesLeft;  // -1 after the end routine
  int32_t delay;       // frames before the curve starts
  uint16_t flags;
};
static_assert(__builtin_offsetof(CharacterPathRecord, listState) == 0);

void CharacterPathTask(TaskNode* node);

// Sets up a move of a battle character (slot -1 the caster, else the
// target at that position of the battle context) from where it stands to
// `destination` over `frames` frames: the curve's points are 0, w1 d, w2 d,
// w3 d and d for d = destination - start; no routines, no delay, no flags;
// appends its CharacterPathTask (phase 1, data = the record) and returns the
// node, null when the task pool is full. The caller then fills the record's
// command list, delay and routines.
TaskNode* ActorMove(CharacterPathRecord* r, int32_t slot, const Vec4* destination, float w1, float w2, float w3,
                    int32_t frames);
