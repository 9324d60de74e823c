// The per-frame update of the particle-program instances and the sound cue
// lists, the follow task and the solo record (see ppp_update.h).
#include "fxlib/ppp_update.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/wrappers.h"
#include "fxlib/battle_context.h"
#include "fxlib/curves.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/tracked_list.h"

constinit int32_t PppStepBuffer = 0;
constinit FollowRecord Follow = {};

namespace {

constexpr int32_t kStepWorkSize = 0x30;

Vec4& Row(Mat4& m, int r) { return *reinterpret_cast<Vec4*>(&m.m[4 * r]); }

void ReleaseListed(PppManager* m, PppInstance* p) {
  PppMakeCurrent(m);
  Host::PppInstanceRelease(p);
  p->flags &= static_cast<uint16_t>(~kPppLive);
  TrackedListRemove(&m->instances, p);
}

// The instance's world matrix: its rotation (from the host's angles, its own
// rows, or turns about z, x and y in that order), scaled per row and moved
// to its translation plus its turned offset.
void InstanceMatrix(const PppInstance* p, const Mat4* base, Mat4* mat) {
  if (p->matrixMode == kPppMatrixHostAngles) {
    Host::MatRotateAngles(mat, base, &p->angles);
  } else if (p->matrixMode == kPppMatrixRows) {
    for (int i = 0; i < 12; ++i) mat->m[i] = p->matrix.m[i];
    Row(*mat, 3) = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  } else {
    Host::MatRotateZ(mat, base, p->angles.z);
    Host::MatRotateX(mat, mat, p->angles.x);
    Host::MatRotateY(mat, mat, p->angles.y);
  }
  Vec4 v;
  // Turned before the scale is applied, so scale does not stretch the offset: with no rotation,
  // scale 2 and offset (3, 0, 0) the instance still moves by 3.
  Host::VecTransform(&v, mat, &p->offset);
  const float s[3] = {p->scale.x, p->scale.y, p->scale.z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) mat->m[4 * r + c] *= s[r];
  Row(*mat, 3).x = p->translation.x + v.x;
  Row(*mat, 3).y = p->translation.y + v.y;
  Row(*mat, 3).z = p->translation.z + v.z;
}

// What the instance's program draws with: its position, the world and
// world-view matrices, its step parameter and its colour.
void DrawStateSet(PppInstance* p, Mat4& mat) {
  Host::MatSetTranslation(&p->position, &Row(mat, 3));
  Host::MatCopy(WorldMatrix, &mat);
  if (p->stepParam != 0) *PppStepParam = p->stepParam;
  PppDrawColor[0] = p->color.x;
  PppDrawColor[1] = p->color.y;
  PppDrawColor[2] = p->color.z;
  PppDrawColor[3] = p->color.w;
  Host::MatMultiply(WorldViewMatrix, ViewMatrix, WorldMatrix);
  Host::MatCopy(CurrentWorldViewMatrix, WorldViewMatrix);
}

// One step of the instance's program, with its particle callbacks, unless
// it is marked to be killed; true when it is to be released.
bool InstanceStep(PppManager* m, PppInstance* p) {
  // The kill bit is looked at only for live instances that are neither paused nor delayed, so a
  // kill set during a pause or delay takes effect afterwards.
  if ((p->flags & kPppKill) != 0) {
    p->flags &= static_cast<uint16_t>(~kPppKill);
    return true;
  }
  PppMakeCurrent(m);
  *LockFlag = 1;
  const int32_t r = Host::PppInstanceStep(p, kStepWorkSize);
  *LockFlag = 0;
  const bool release = r == 1;
  if (!release && p->callbackTable != nullptr) Host::PppRunParticleCallbacks(p, p->callbackTable, p);
  return release;
}

}  // namespace

int PppUpdateAll() {
  return PppUpdateList(&EffectPppManager, reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(PppStepBuffer))));
}

// Returns 1 only when the walk met no live instance. One that finishes in this call still counts
// as busy, so the 1 comes on a later call. The camera matrices are fetched once here and
// DrawStateSet uses them for the whole walk.
int PppUpdateList(PppManager* m, void* step_area) {
  m->instances.current = m->instances.first;
  PppMakeCurrent(m);
  int busy = 0;
  if (step_area != nullptr) *PppStepState = static_cast<int32_t>(reinterpret_cast<uintptr_t>(step_area));
  Host::CameraGetProjectionMatrix(ProjectionMatrix);
  Host::CameraGetViewMatrix(ViewMatrix);
  Mat4 base;
  Host::MatIdentity(&base);

  TrackedListWalk<PppInstance>(&m->instances, [&](PppInstance* p) {
    if ((p->flags & kPppLive) == 0) return;
    if ((p->flags & kPppPaused) != 0) {
      ++busy;
      return;
    }
    // With delay 2, two calls count down and the third is the first update, still at frame 0.
    if (p->delay != 0) {
      p->delay -= 1;
      ++busy;
      return;
    }
    // Both callbacks run before the matrix is built, so changes they make to angles, offset,
    // translation or scale show in the same frame.
    if (p->updateCallback != nullptr) p->updateCallback(p);
    if (p->frameCallback != nullptr && p->frame == p->callbackFrame) p->frameCallback(p);
    // A callback that released its own instance leaves nothing to step.
    if ((p->flags & kPppLive) == 0) {
      ++busy;
      return;
    }

    Mat4 mat;
    InstanceMatrix(p, &base, &mat);
    DrawStateSet(p, mat);
    if (InstanceStep(m, p)) ReleaseListed(m, p);
    if (p->soundCues != nullptr) {
      SoundCueList* cues = static_cast<SoundCueList*>(p->soundCues);
      // Row 3 holds the translation plus the turned offset, so the sounds follow the drawn place;
      // this runs even in the call that releases the instance.
      cues->position = Row(mat, 3);
      SoundCueListStep(cues);
    }
    p->frame += 1;
    ++busy;
  });
  return busy == 0 ? 1 : 0;
}

// Each call counts the wait down, updates the tracked sounds, then reads items until a wait or the
// end. The result is 1 once the end item was reached, even while tracked sounds remain; kCueSilent
// tells when those are gone too.
int SoundCueListStep(SoundCueList* list) {
  if (list->wait > 0) list->wait -= 1;
  TrackedListWalk<const SoundCueItem>(&list->cues, [&](const SoundCueItem* c) {
    void* sound = Host::ResourceGetItem(list->package, 6, c->value);
    if (Host::SoundUpdateAt(sound, list, static_cast<int32_t>(c->param)) == 0) TrackedListRemove(&list->cues, const_cast<SoundCueItem*>(c));
  });
  if (list->wait == 0 && list->items != nullptr) {
    for (;;) {
      const SoundCueItem* item = &list->items[list->cursor];
      list->cursor += 1;
      bool stop = false;
      switch (item->type) {
        case kCuePlay:
          Host::SoundPlay(Host::ResourceGetItem(list->package, 6, item->value), static_cast<int32_t>(item->volume),
                          static_cast<int32_t>(item->param));
          break;
        case kCuePlayTracked:
          // The list keeps the item's own address, so the item table must outlive the tracked
          // sounds.
          TrackedListAppend(&list->cues, const_cast<SoundCueItem*>(item));
          [[fallthrough]];
        case kCuePlayAt:
          Host::SoundPlayAt(Host::ResourceGetItem(list->package, 6, item->value), list,
                            static_cast<int32_t>(item->param));
          break;
        case kCueWait:
          // A value of 3 resumes reading in the third call after this one; 0 and 1 both resume in
          // the next.
          list->wait = item->value;
          stop = true;
          break;
        case kCueEnd:
          // The cursor is put back on the end item, so later calls read it again instead of
          // running past the table.
          list->cursor -= 1;
          list->flags |= kCueEndReached;
          stop = true;
          break;
        default:
          break;
      }
      if (stop) break;
    }
  }
  if ((list->flags & kCueEndReached) != 0 && list->cues.count == 0) list->flags |= kCueSilent;
  return (list->flags & kCueEndReached) != 0 ? 1 : 0;
}

// Clears the flags, so kCueTurnOffset has to be set after this call.
void SoundCueListInit(SoundCueList* list, const SoundCueItem* items) {
  TrackedListClear(&list->cues);
  list->package = ThisEffect.package;
  list->items = items;
  list->cursor = 0;
  list->wait = 0;
  list->flags = 0;
}

void FollowTask(TaskNode* node) {
  FollowRecord* r = TaskData<FollowRecord>(node);
  void* actor = r->goalMode == kFollowActor ? BattleContextActorObject(r->targetPosition) : nullptr;
  // A slot without an actor (no target) leaves the cues where they are.
  if (r->goalMode == kFollowActor && actor != nullptr) {
    Vec4 g = {0.0f, 0.0f, 0.0f, 1.0f};
    Host::ActorGetPosition(actor, &g.x, &g.y, &g.z);
    g.w = 1.0f;
    if ((r->cueList.flags & kCueTurnOffset) != 0) {
      const float angles[2] = {0.0f, ActorFacingAngle(r->targetPosition)};
      VecRotateAdd(angles, &g, &r->offset);
    }
    r->cueList.position = g;
  } else if (r->goalMode == kFollowTargetsCentre) {
    BattleTargetsCentre(&r->cueList.position);
  }
  const int res = SoundCueListStep(&r->cueList);
  // Ends only when the item table is finished and no tracked sound is left; the record gets its
  // done flag before the node is freed.
  if (res == 1 && (r->cueList.flags & kCueSilent) != 0) {
    r->doneFlags |= kFollowDone;
    TaskFree(node);
  }
}

// Sets goalMode to kFollowActor, so a caller that wants the targets' centre changes it after this
// call. targetPosition and offset are left as the caller set them.
TaskNode* FollowTaskStartRecord(FollowRecord* record, const SoundCueItem* items) {
  SoundCueListInit(&record->cueList, items);
  record->goalMode = kFollowActor;
  record->doneFlags = 0;
  return TaskStart(&FollowTask, TaskWord(record), 0);
}

// Uses the single shared record Follow: starting again resets the cue list an earlier task may
// still be stepping.
TaskNode* FollowTaskStart(const SoundCueItem* items) { return FollowTaskStartRecord(&Follow, items); }

// The record is not put in a list, so its owner has to call PppSoloStep each frame. Angles are
// given in 65536 units per turn and truncated to integers, so a quarter turn is 16384.0.
void PppSoloCreate(PppSoloRecord* r, int32_t program, float x, float y, float z, float rx, float ry, float rz,
                   float sx, float sy, float sz) {
  void* const* list = PppProgramList(&EffectPppManager);
  PppStart(r, 0x1000, list[program], 1);
  r->hostState.active = 1;
  r->position = Vec4{x, y, z, 1.0f};
  r->rotation[0] = static_cast<int32_t>(rx);
  r->rotation[1] = static_cast<int32_t>(ry);
  r->rotation[2] = static_cast<int32_t>(rz);
  r->rotation[3] = 1;
  r->scale = Vec4{sx, sy, sz, 1.0f};
}

void PppSoloStep(PppSoloRecord* r) {
  if (r->hostState.active == 0) return;
  Host::ObjectLoadWorldMatrix(r);
  // ViewMatrix is used as it stands and must already hold this frame's camera.
  Host::MatMultiply(WorldViewMatrix, ViewMatrix, WorldMatrix);
  Host::MatCopy(CurrentWorldViewMatrix, WorldViewMatrix);
  PppMakeCurrent(&EffectPppManager);
  int32_t r2;
  {
    HostLock lock;
    r2 = Host::PppInstanceStep(r, kStepWorkSize);
  }
  // Any nonzero result ends the record here, while InstanceStep releases only on 1.
  if (r2 != 0) r->hostState.active = 0;
}
