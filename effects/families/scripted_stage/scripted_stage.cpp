#include "effects/families/scripted_stage/scripted_stage.h"

#include "frame/host_table.h"
#include "frame/frame.h"
#include "fxlib/battle_context.h"
#include "fxlib/ppp_instances.h"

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

namespace {

uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}
int16_t Read16(const uint8_t* p) {
  int16_t v;
  __builtin_memcpy(&v, p, 2);
  return v;
}

void AddCorners(Vec4* acc, const uint8_t* vertices, const uint8_t* record, int first, int corners) {
  Vec4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int c = 0; c < corners; ++c) {
    const uint16_t index = static_cast<uint16_t>(Read16(record + first + 2 * c));
    const uint8_t* v = vertices + 6u * index;
    sum.x += static_cast<float>(Read16(v));
    sum.y += static_cast<float>(Read16(v + 2));
    sum.z += static_cast<float>(Read16(v + 4));
  }
  Host::VecSetLength(&sum, &sum, static_cast<float>(corners));
  Host::VecAdd(acc, acc, &sum);
}

}  // namespace

uint8_t* StagePartEntry(uint32_t listOffset, int k) {
  uint8_t* model = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(EffectPppManager.hostWords[kPppManagerModelWord]));
  return model + listOffset + 32u * static_cast<uint32_t>(k);
}

const uint8_t* StagePartMesh(uint32_t listOffset, int k) {
  return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Read32(StagePartEntry(listOffset, k) + 28)));
}

Vec4 StageMeshCentre(const uint8_t* mesh) {
  Vec4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
  if (mesh != nullptr) {
    const uint8_t* group = mesh + Read32(mesh + 4);
    const uint8_t* vertices = mesh + Read32(mesh + 8);
    const int32_t total = Read16(mesh + 16);
    int32_t seen = 0;
    while (seen < total) {
      const uint8_t type = group[1];
      const int32_t count = Read16(group + 2);
      // A group that adds nothing would never reach the total.
      if (count <= 0) break;
      const uint8_t* record = group + 16;
      if (type == 2) {
        for (int32_t n = 0; n < count; ++n, record += 32) AddCorners(&acc, vertices, record, 12, 3);
      } else if (type == 6) {
        for (int32_t n = 0; n < count; ++n, record += 40) AddCorners(&acc, vertices, record, 16, 4);
      }
      group = record;
      seen += count;
    }
    if (total > 0) Host::VecSetLength(&acc, &acc, static_cast<float>(total));
  }
  return Vec4{acc.x, acc.y, acc.z, 1.0f};
}

void StageBlockRecordInit(StageBlockRecord* r) {
  *r = StageBlockRecord{};
  r->size = 524;
  r->drawHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Host::DrawHandleGet()));
  r->flags = 0x8000;
  r->color = 0x804c4c4c;
}

void StageBlockDraw(const uint8_t* mesh, const Mat4* m, StageBlockRecord* r, Mat4* worldView,
                    void* frameBuffer, bool fetchProjection) {
  const uint64_t key = Host::PrimCacheMakeKey(mesh, 0);
  if (fetchProjection) {
    Mat4 projection;
    Host::CameraGetProjectionMatrix(&projection);
  }
  Mat4 view;
  Host::CameraGetViewMatrix(&view);
  Host::MatMultiply(worldView, &view, m);
  r->worldView = worldView;
  r->frameBuffer = frameBuffer;
  r->word17 = 0;
  uint32_t params[8] = {0, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mesh))};
  HostLock lock;
  if (Host::PrimCacheFind(key) != 0) {
    Host::PrimCacheUpdateMesh(key, params, r);
    Host::PrimCacheDrawBlock(key);
  } else {
    Host::PrimCacheBuildBlock(key, params, r, 584);
  }
}

void StagePartBlocksRelease(uint32_t listOffset, int count) {
  for (int k = 0; k < count; ++k) {
    const uint64_t key = Host::PrimCacheMakeKey(StagePartEntry(listOffset, k), 0);
    HostLock lock;
    Host::PrimCacheRelease(key);
  }
}
