/*
 * Carries a battle character along a weighted five-point curve while a command list plays its
 * motions. ActorMove measures the path from the character's current position, stores the points
 * relative to it and queues CharacterPathTask, which then does one frame of work per call. Curve
 * and list run independently, and the task frees itself only once both have finished.
 */
#include "fxlib/character_path.h"

#include "frame/host_table.h"
#include "fxlib/battle_context.h"

void CharacterPathTask(TaskNode* node) {
  CharacterPathRecord* r = TaskData<CharacterPathRecord>(node);
  // A delay of 2 returns early on two calls, so the curve takes its first step on the third.
  if (r->delay > 0) {
    if ((r->flags & kPathStepListInDelay) != 0) CommandListStep(&r->listState);
    r->delay -= 1;
    return;
  }
  // Counting down before sampling makes the last frame write `final` itself: with 4 frames, t
  // takes 0.25, 0.5 and 0.75, then the exact destination.
  if (r->framesLeft > 0) r->framesLeft -= 1;
  Vec4 position;
  if (r->framesLeft > 0) {
    r->t += r->step;
    const float t = r->t, u = 1.0f - t;
    const float w[5] = {u * u * u * u, 4.0f * u * u * u * t, 4.0f * u * u * t * t, 4.0f * u * t * t * t,
                        t * t * t * t};
    Vec4 point = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 5; ++k) {
      point.x += w[k] * r->points[k].x;
      point.y += w[k] * r->points[k].y;
      point.z += w[k] * r->points[k].z;
    }
    Host::VecAdd(&position, &r->base, &point);
  } else {
    position = r->final;
  }
  Host::CharacterSetPosition(r->character, &position);
  // A value of -1 keeps both routines from running again while the task waits for a longer list.
  if (r->framesLeft >= 0) {
    if (r->perFrame != nullptr) r->perFrame(r);
    if (r->framesLeft == 0) {
      if (r->endRoutine != nullptr) r->endRoutine(r);
      r->framesLeft = -1;
    }
  }
  const int done = CommandListStep(&r->listState);
  if (r->framesLeft <= 0 && done == 1) {
    // The flag goes into the record, which this task does not free, so the end can still be read
    // there.
    r->flags |= kPathDone;
    TaskFree(node);
  }
}

TaskNode* ActorMove(CharacterPathRecord* r, int32_t slot, const Vec4* destination, float w1, float w2, float w3,
                    int32_t frames) {
  r->character = BattleContextActorIndex(slot);
  Host::CharacterGetPosition(r->character, &r->base);
  r->final = *destination;
  Vec4 d;
  Host::VecSub(&d, &r->final, &r->base);
  r->points[0] = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  const float w[3] = {w1, w2, w3};
  for (int k = 0; k < 3; ++k) Host::VecScale(&r->points[k + 1], &d, w[k]);
  r->points[4] = d;
  for (int k = 1; k < 5; ++k) r->points[k].w = 1.0f;
  r->framesLeft = frames;
  r->t = 0.0f;
  // A move of no frames puts the character at the destination on its first
  // frame and never steps along the curve.
  r->step = frames > 0 ? 1.0f / static_cast<float>(frames) : 0.0f;
  r->perFrame = nullptr;
  r->endRoutine = nullptr;
  r->delay = 0;
  r->flags = 0;
  return TaskStart(&CharacterPathTask, TaskWord(r), 1);
}
