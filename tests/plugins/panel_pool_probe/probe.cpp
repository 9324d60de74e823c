// The panel effect with a full task pool during its first scene: once the
// first scene's script has started, a task of the probe takes every free
// node of the pool and holds them until that scene has ended, so that the
// scene launches its shots with no node to run them on. Then it gives the
// nodes back and ends itself; the entries after the first play as usual.
#include "effects/families/panel_effect/panel_effect.h"

namespace {

constinit TaskNode* Held[kTaskPoolSize] = {};
constinit int32_t HeldCount = 0;

void Idle(TaskNode*) {}

void PoolHolder(TaskNode* node) {
  const bool firstScene = State->state == 3 && State->cursor == 1;
  if (firstScene && HeldCount == 0) {
    while (TaskNode* n = TaskAlloc(&Idle)) Held[HeldCount++] = n;
    return;
  }
  if (firstScene || (HeldCount == 0 && State->done == 0)) return;
  while (HeldCount > 0) TaskFree(Held[--HeldCount]);
  TaskFree(node);
}

void ProbeOnLoaded() {
  PanelEffectOnLoaded();
  HeldCount = 0;
  TaskStart(&PoolHolder, 0, 1);
}

}  // namespace

PANEL_EFFECT_MEMBER_LOADED(&ProbeOnLoaded, '9', '9', '0', '3');
