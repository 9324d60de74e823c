#include "fxlib/character_path.h"

#include "frame/host_table.h"

void CharacterPathTask(TaskNode* node) {
  CharacterPathRecord* r = TaskData<CharacterPathRecord>(node);
  if (r->delay > 0) {
    if ((r->flags & kPathStepListInDelay) != 0) CommandListStep(&r->listState);
    r->delay -= 1;
    return;
  }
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
  if (r->framesLeft >= 0) {
    if (r->perFrame != nullptr) r->perFrame(r);
    if (r->framesLeft == 0) {
      if (r->endRoutine != nullptr) r->endRoutine(r);
      r->framesLeft = -1;
    }
  }
  const int done = CommandListStep(&r->listState);
  if (r->framesLeft <= 0 && done == 1) {
    r->flags |= kPathDone;
    TaskFree(node);
  }
}
