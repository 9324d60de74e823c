/*
 * Runs a small scene through two tasks that share one flag. PartSceneOnLoaded stores the buffers,
 * binds the program set, then starts the script and appends both tasks. The timeline task advances
 * the global script on each pass and, once that returns 1, raises PartSceneDone, which the end
 * watch hands to StandardEndWatchFor. The start, place and fade helpers work on one instance at a
 * time and touch none of that shared state.
 */
#include "effects/families/part_table/part_table.h"

#include "frame/host_table.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/sprites.h"
#include "fxlib/standard_frame.h"

namespace {
constexpr int32_t kPartFadeSpan = 64;
constexpr int32_t kLevelOne = 4096;  // 1.0 in the levels' 4.12 form
}  // namespace

constinit int32_t PartSceneDone = 0;

void PartPlace(PppInstance* p, const PartTableEntry& e) {
  p->translation = e.position;
  p->angles.y = e.rotationY;
}

PppInstance* PartStart(PppInstance* p, const PartTableEntry& e) {
  PppInstanceCreate(p, e.scale, e.program, 0);
  PartPlace(p, e);
  return p;
}

PppInstance* PartStartImmediate(PppInstance* p, const PartTableEntry& e) {
  PppInstanceCreateImmediate(p, e.scale, e.program);
  PartPlace(p, e);
  return p;
}

void PartFadeCountdown(PppInstance* p, int32_t span) {
  p->userWord -= 1;
  // With a span of 64, a word of 65 drops to 64 and returns here with the levels untouched; the
  // next step, at 63, is the first that dims.
  if (p->userWord >= span) return;
  if (p->userWord <= 0) {
    p->flags |= kPppKill;
    return;
  }
  // Here 0 < userWord < span, so the divisor cannot be zero and the level stays below 4096, which
  // fits an int16_t. With span 64, a word of 63 gives 4032 and a word of 1 gives 64.
  const int16_t level = static_cast<int16_t>(p->userWord * kLevelOne / span);
  for (int16_t& l : p->levels) l = level;
}

void PartSceneFadeStep(PppInstance* p) { PartFadeCountdown(p, kPartFadeSpan); }

void PartSceneEndWatchTask(TaskNode*) { StandardEndWatchFor(PartSceneDone); }

void PartSceneOnLoaded(void* ppp_work, void* step_buffer, void* sprite_buffer, const ScriptWord* script) {
  PppWorkBuffer = ppp_work;
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(step_buffer));
  EffectSpriteWorkBuffer = sprite_buffer;
  EffectPppManager.programSet = Host::ResourceGetItem(ThisEffect.package, 8, 0);
  PppManagerSetup(ppp_work);
  // Cleared before the tasks are appended, so that the end watch cannot act on a 1 left by an
  // earlier run.
  PartSceneDone = 0;
  ScriptStart(&GlobalScript, script);
  TaskStart(&PartSceneTimelineTask, 0, 1);
  TaskStart(&PartSceneEndWatchTask, 0, 2);
}

void PartSceneTimelineTask(TaskNode* node) {
  if (ScriptVmRunGlobal() != 1) return;
  PartSceneDone = 1;
  // The script has ended, so the timeline must not run it again; the end watch is a separate task
  // and goes on waiting for the instances.
  TaskFree(node);
}
