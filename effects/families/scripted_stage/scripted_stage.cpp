#include "effects/families/scripted_stage/scripted_stage.h"

#include "frame/host_table.h"
#include "fxlib/battle_context.h"

void Spell0307ShakeTask(TaskNode* node) { ScreenShakeTask(node); }

TaskNode* Spell0307ShakeStart(ScreenShakeRecord* record, const Spell0307ShakeCurve& curve) {
  record->endRoutine = nullptr;
  for (int k = 0; k < 3; ++k) {
    record->x[k] = curve.x[k];
    record->y[k] = curve.y[k];
  }
  record->t = 0.0f;
  record->step = curve.dt;
  record->delay = curve.delay;
  record->framesLeft = curve.frames;
  record->flags = curve.flags;
  return TaskStart(&Spell0307ShakeTask, TaskWord(record), 1);
}

TaskNode* Spell0307ValueFadeStart(ValueFadeRecord* record, int32_t frames) {
  record->framesLeft = frames;
  record->frameCount = frames;
  record->flags = 0;
  return TaskStart(&ValueFadeTask, TaskWord(record), 1);
}

void Spell0307BoneFollow(PppInstance* p) {
  Host::ActorGetBonePosition(Battle.casterObject, p->userWord, nullptr, &p->translation);
  p->translation.w = 1.0f;
}

void Spell0307Billboard(PppInstance* p) {
  Mat4 view;
  Host::CameraGetViewMatrix(&view);
  Host::MatTranspose(&p->matrix, &view);
}
