// Effect 0610: the cut. Every target is stopped at the cut and, when cutting
// is allowed, its model is cut along a slanted plane through its box: the
// host draws the model twice per frame through the two draw hooks, each pass
// with its own matrix and a clip plane keeping one side. The first half
// stays, the second drifts, tumbles and fades while debris flies from the
// cut; the hit lands 55 frames after the cut.
#include <string.h>

#include "effects/spell_0610/spell.h"
#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/particle_pool.h"
#include "fxlib/spline_trail.h"

namespace {

Spell0610State& S() { return *State; }

// Host actor records, read in place.
constexpr uint32_t kKindOffset = 0x000;
constexpr uint32_t kModelOffset = 0x830;
constexpr uint32_t kHeaderOffset = 0x1c0;
constexpr uint32_t kPartTableOffset = 0x1bc;
constexpr uint32_t kBonesOffset = 0x328;
constexpr uint32_t kPartRecordSize = 0x38;
constexpr uint32_t kHeaderEntrySize = 12;
constexpr uint32_t kBoneMatricesAt = 0x88;
constexpr uint32_t kBoneStride = 0x160;
constexpr int kMarkedParts = 128;
// The host draw record: the mesh count at +4, 16-byte mesh entries from
// +0x10 (mesh block handle, mesh matrix handle, part number at +0x0a).
constexpr uint32_t kMeshEntriesAt = 0x10;
constexpr uint32_t kMeshEntrySize = 16;
constexpr int kSavedMeshes = 128;
constexpr uint32_t kSavedDrawSize = kMeshEntriesAt + kMeshEntrySize * kSavedMeshes;

// The kinds whose box comes from their meshes, drawn part by part.
constexpr int32_t kMeshKinds[] = {4347, 4348, 4349, 4352, -1};
constexpr int32_t kAltBoundsKinds[] = {4134, 4180, 4395, -1};

// The cut of each slot, in the space of the box it was built from.
constinit Vec4 CutPoint[kSpell0610Slots] = {};
constinit Vec4 CutNormal[kSpell0610Slots] = {};
constinit int32_t CurrentSlot = 0;
// The head of the draw record of a kind whose box comes from its meshes,
// copied at its cut.
alignas(16) constinit uint8_t SavedDraw[kSavedDrawSize] = {};
constinit int32_t SavedDrawValid = 0;

uint32_t Word(const void* base, uint32_t at) {
  uint32_t v;
  memcpy(&v, static_cast<const uint8_t*>(base) + at, 4);
  return v;
}
uint16_t Half(const void* base, uint32_t at) {
  uint16_t v;
  memcpy(&v, static_cast<const uint8_t*>(base) + at, 2);
  return v;
}
template <class T>
T* At(uint32_t address) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

int32_t KindOf(const void* actor) { return Half(actor, kKindOffset); }
void* ModelOf(const void* actor) { return At<void>(Word(actor, kModelOffset)); }
bool MeshKind(const void* actor) { return ListContains(kMeshKinds, KindOf(actor)) != 0; }

float Rnd(float x) { return Host::RandomFloatScaled(x); }
float Up(float x) { return Host::RandomFloatUpTo(x); }

Spell0610SliceRecord& Record(int slot) { return S().slices[slot - 1]; }

// m x diag(1000, 1000, 1000, 1).
void Thousand(Mat4* out, const Mat4& m) {
  Mat4 d;
  Host::MatIdentity(&d);
  d.m[0] = d.m[5] = d.m[10] = 1000.0f;
  Host::MatMultiply(out, &m, &d);
}

int SliceSlotOfModel(const void* model) {
  for (int i = 1; i <= Spell0610LastSlot(); ++i)
    if (SlotActor[i] != nullptr && ModelOf(SlotActor[i]) == model) return i;
  return -1;
}

// The model's matrices: the whole model at once when the header's entries
// name every part, else each part, those it does not name carried by their
// bone.
void SlicePartMatricesSet(void* actor, const Mat4& matrix) {
  void* model = ModelOf(actor);
  const void* header = At<void>(Word(actor, kHeaderOffset));
  int parts = header != nullptr ? Half(header, 6) : 0;
  if (parts > kMarkedParts) parts = kMarkedParts;
  bool named[kMarkedParts] = {};
  if (header != nullptr) {
    const int entries = Half(header, 8);
    const uint8_t* entry = At<uint8_t>(Word(header, 0x14));
    for (int e = 0; entry != nullptr && e < entries; ++e) {
      const int part = Half(entry + kHeaderEntrySize * e, 2);
      if (part < parts) named[part] = true;
    }
  }
  bool all = true;
  for (int p = 0; p < parts; ++p) all = all && named[p];
  if (all) {
    Host::ModelSetMatrix(model, &matrix);
    return;
  }
  const uint8_t* part_table = At<uint8_t>(Word(actor, kPartTableOffset));
  const uint8_t* bones = At<uint8_t>(Word(actor, kBonesOffset));
  for (int p = 0; p < parts; ++p) {
    const uint16_t* bone = part_table != nullptr ? At<uint16_t>(Word(part_table + kPartRecordSize * p, 0)) : nullptr;
    if (named[p] || bone == nullptr || bones == nullptr) {
      Host::ModelSetPartMatrix(model, &matrix, p);
      continue;
    }
    Mat4 x;
    Host::MatMultiply(&x, &matrix, reinterpret_cast<const Mat4*>(bones + kBoneMatricesAt + kBoneStride * *bone));
    Host::ModelSetPartMatrix(model, &x, p);
  }
}

int SavedMeshCount() {
  const int n = Half(SavedDraw, 4);
  return n < kSavedMeshes ? n : kSavedMeshes;
}

void SlicePartMatricesSetByMesh(void* model, void* actor, const Mat4& matrix) {
  if (SavedDrawValid == 0) return;
  Host::ModelPartsBegin();
  for (int e = 0; e < SavedMeshCount(); ++e) {
    const uint8_t* entry = SavedDraw + kMeshEntriesAt + kMeshEntrySize * e;
    const auto* mesh_matrix = static_cast<const Mat4*>(Host::HandleResolve(static_cast<int32_t>(Word(entry, 4))));
    if (mesh_matrix == nullptr) continue;
    const int32_t part = Half(entry, 0x0a);
    Mat4 x, y;
    Host::MatMultiply(&x, &matrix, mesh_matrix);
    Thousand(&y, x);
    Host::ModelSetPartMatrixAlt(model, &y, part);
    Host::ActorSetPartVisible(actor, part, 0);
  }
}

// The box of every mesh vertex of the draw record under the cut matrix.
void ModelSlicerVertexPass(const uint8_t* record, const Mat4& cut, bool by_mesh, Vec4* lower, Vec4* upper) {
  *lower = Vec4{20000.0f, 20000.0f, 20000.0f, 1.0f};
  *upper = Vec4{-20000.0f, -20000.0f, -20000.0f, 1.0f};
  int meshes = Half(record, 4);
  if (meshes > kSavedMeshes) meshes = kSavedMeshes;
  for (int e = 0; e < meshes; ++e) {
    const uint8_t* entry = record + kMeshEntriesAt + kMeshEntrySize * e;
    const auto* block = static_cast<const uint8_t*>(Host::HandleResolve(static_cast<int32_t>(Word(entry, 0))));
    const auto* matrix = static_cast<const Mat4*>(Host::HandleResolve(static_cast<int32_t>(Word(entry, 4))));
    if (block == nullptr || matrix == nullptr) continue;
    Mat4 mesh = *matrix;
    if (!by_mesh) {
      mesh.m[12] *= 1000.0f;
      mesh.m[13] *= 1000.0f;
      mesh.m[14] *= 1000.0f;
    }
    Mat4 t;
    Host::MatMultiply(&t, &cut, &mesh);
    const Vec4* vertices = reinterpret_cast<const Vec4*>(block + Word(block, 8));
    const int count = Half(block, 0x12);
    for (int v = 0; v < count; ++v) {
      Vec4 q;
      Host::VecTransform(&q, &t, &vertices[v]);
      lower->x = q.x < lower->x ? q.x : lower->x;
      lower->y = q.y < lower->y ? q.y : lower->y;
      lower->z = q.z < lower->z ? q.z : lower->z;
      upper->x = q.x > upper->x ? q.x : upper->x;
      upper->y = q.y > upper->y ? q.y : upper->y;
      upper->z = q.z > upper->z ? q.z : upper->z;
    }
  }
}

// The cut of the current slot's target: a band about the box's mid-height,
// its plane through (upper.x, lo) and (lower.x, hi) and along z.
void ModelSlicer(void* actor, const Mat4& cut, float* pivot_height, float* cut_height) {
  const bool by_mesh = MeshKind(actor);
  uint8_t* area = static_cast<uint8_t*>(Host::DrawHandleGet());
  Host::ModelDrawParamA(actor, -1, 15360);
  Host::ModelDrawParamB(actor, -1, 12000);
  Host::DrawRecordModel(area, actor, 1, 0);
  Vec4 lower, upper;
  if (by_mesh) {
    int32_t n = Host::ModelQueryValue(actor, 1, 1);
    if (n < 0) n = 0;
    if (n > static_cast<int32_t>(kSavedDrawSize)) n = kSavedDrawSize;
    memset(SavedDraw, 0, kSavedDrawSize);
    memcpy(SavedDraw, area, static_cast<size_t>(n));
    SavedDrawValid = 1;
    ModelSlicerVertexPass(area, cut, by_mesh, &lower, &upper);
  } else {
    Mat4 identity;
    Host::MatIdentity(&identity);
    SlicePartMatricesSet(actor, identity);
    Vec4 p = {}, q = {};
    if (ListContains(kAltBoundsKinds, KindOf(actor))) {
      Vec4 a = {}, b = {};
      Host::ModelGetBoundsAlt(actor, &a, &b, &p, &q);
    } else {
      Host::ModelGetBounds(actor, &p, &q);
    }
    lower = Vec4{-1000.0f * p.x, -1000.0f * p.y, 1000.0f * q.z, 1.0f};
    upper = Vec4{-1000.0f * q.x, -1000.0f * q.y, 1000.0f * p.z, 1.0f};
  }
  const float h = (upper.y - lower.y) * 0.5f;
  const float r = Up(h * 0.3f);
  const float c = lower.y + h;
  const float w = r + 10.0f + h * 0.05f;
  const float lo = c - w, hi = c + w;
  CutPoint[CurrentSlot] = Vec4{(upper.x + lower.x) / 2.0f, (upper.y + lower.y) / 2.0f, (upper.z + lower.z) / 2.0f, 1.0f};
  CutNormal[CurrentSlot] = Vec4{hi - lo, upper.x - lower.x, 0.0f, 0.0f};
  *pivot_height = -(h * 0.5f + lower.y);
  *cut_height = c;
}

// The clip plane of a pass: the cut point and normal under the pass's
// matrix, x and y negated, the normal made unit.
void ClipPlane(void* model, const Mat4& m, const Vec4& point, const Vec4& normal) {
  Vec4 p, n, u;
  Host::VecTransform(&p, &m, &point);
  Host::VecTransform(&n, &m, &normal);
  p.x = -p.x;
  p.y = -p.y;
  n.x = -n.x;
  n.y = -n.y;
  Host::VecNormalize(&u, &n);
  const Vec4 plane = {u.x, u.y, u.z, -(u.x * p.x + u.y * p.y + u.z * p.z)};
  Host::ModelSetClipPlane(model, &plane);
}

void PassMatrices(void* model, void* actor, const Mat4& m) {
  if (MeshKind(actor)) {
    SlicePartMatricesSetByMesh(model, actor, m);
    return;
  }
  Mat4 k;
  Thousand(&k, m);
  SlicePartMatricesSet(actor, k);
}

void PartAlpha(void* model, void* actor, int slot) {
  const float alpha = static_cast<float>(Record(slot).alpha) / 128.0f;
  Host::ModelSetPartAlpha(model, reinterpret_cast<void*>(static_cast<uintptr_t>(KindOf(actor))), alpha);
}

void Spell0610RenderStateReset() {
  Host::DrawFlush(0, 0);
  uint32_t* w = reinterpret_cast<uint32_t*>(TrailPacketA.bytes);
  const uint32_t registers[4] = {0x0e, 0x4e, 0x08, 0x3d};
  memset(w, 0, 80);
  w[0] = 0x70000004;
  for (int k = 0; k < 4; ++k) w[4 * (k + 1) + 2] = registers[k];
  Host::DrawFlush(0, 0);
}

void Spell0610RenderStateRestore() {
  Host::DrawFlush(0, 0);
  uint32_t* w = reinterpret_cast<uint32_t*>(TrailPacketA.bytes);
  memset(w, 0, 48);
  w[0] = 0x70000002;
  w[4 + 2] = 0x0e;
  w[8] = Word(ScreenSurfaceRecord, 0x28);
  w[9] = Word(ScreenSurfaceRecord, 0x2c);
  w[8 + 2] = 0x4e;
  Host::DrawFlush(0, 0);
}

// Two debris particles from the cut of the slot's target.
void SliceDebrisEmit(int slot, int32_t alpha, float cut_height) {
  float x, y, z;
  Host::ActorGetPosition(SlotActor[slot], &x, &y, &z);
  const Vec4 base = {x, cut_height, z, 1.0f};
  const struct {
    int32_t item;
    float vx, vz;
    int32_t life;
  } kinds[2] = {{1, 0.1f, 0.1f, 32}, {2, 0.5f, 0.5f, 27}};
  for (const auto& k : kinds) {
    ParticleRecord* r = ParticleAlloc();
    if (r == nullptr) return;
    r->anim.handle = static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(Spell0610Package, 9, k.item)));
    r->anim.playing = 1;
    r->anim.frameIndex = -1;
    r->anim.timer = 512;
    r->position.x = base.x + Rnd(2.0f);
    r->position.y = base.y + Rnd(2.0f);
    r->position.z = base.z + Rnd(2.0f);
    r->position.w = 1.0f;
    r->velocity[0] = Rnd(k.vx);
    r->velocity[1] = Rnd(0.1f);
    r->velocity[2] = Rnd(k.vz);
    r->spin = Rnd(kPi);
    r->acceleration[0] = -0.01f * r->velocity[0];
    r->acceleration[1] = 0.01f;
    r->acceleration[2] = -0.01f * r->velocity[2];
    r->drag = 1.0f;
    r->baseScale = Rnd(0.1f) + 0.15f;
    r->lifetime = k.life;
    r->colorFrames = 0;
    r->colorTo[3] = static_cast<uint8_t>(alpha);
  }
}

void MotionRestore(int slot) {
  const int32_t ch = SlotCharacter[slot];
  if (Spell0610CharacterForm(ch))
    Host::CharacterSetMotionSpeed(ch, -1);
  else if (Battle.altActorMode != 0)
    Host::ActorSetMotionRate(SlotActor[slot], 0x100);
  else
    Host::ActorSetMotionRate(SlotActor[slot], -1);
}

}  // namespace

// The first pass: the first half, in place, keeping one side of the plane.
void SliceDrawHook(void* model) {
  const int slot = SliceSlotOfModel(model);
  if (slot < 0) {
    // No target's model: nothing to draw, and the host is not to call back.
    Host::ModelSetDrawHook(model, nullptr);
    return;
  }
  void* actor = SlotActor[slot];
  const Mat4 m = Record(slot).b;
  PassMatrices(model, actor, m);
  ClipPlane(model, m, CutPoint[slot], CutNormal[slot]);
  PartAlpha(model, actor, slot);
  Host::ModelSetDrawHook(model, reinterpret_cast<void*>(&SliceDrawHookSecond));
}

// The second pass: the drifting, tumbling half, keeping the other side.
void SliceDrawHookSecond(void* model) {
  const int slot = SliceSlotOfModel(model);
  if (slot < 0) {
    Host::ModelSetDrawHook(model, nullptr);
    return;
  }
  void* actor = SlotActor[slot];
  Spell0610SliceRecord& r = Record(slot);
  Mat4 q, t;
  Host::MatIdentity(&q);
  Host::MatRotateZ(&q, &q, r.tumble[2]);
  Host::MatRotateX(&q, &q, r.tumble[0]);
  Host::MatRotateY(&q, &q, r.tumble[1]);
  Host::MatIdentity(&t);
  t.m[13] = r.pivotHeight;
  Host::MatMultiply(&q, &t, &q);
  Host::MatMultiply(&q, &r.a, &q);
  PassMatrices(model, actor, q);
  const Vec4 reversed = {-CutNormal[slot].x, -CutNormal[slot].y, CutNormal[slot].z, CutNormal[slot].w};
  ClipPlane(model, q, CutPoint[slot], reversed);
  PartAlpha(model, actor, slot);
  Host::ModelSetDrawHook(model, nullptr);
}

int Spell0610CutTargets(ScriptContext*) {
  float cx, cy, cz;
  Host::ActorGetPosition(Battle.casterObject, &cx, &cy, &cz);
  const int last = Spell0610LastSlot();
  if (S().sliceEnabled == 1) {
    HostExtraCount[0] = last;
    for (int i = 1; i <= last; ++i)
      HostExtraCount[i] = static_cast<int32_t>(reinterpret_cast<uintptr_t>(SlotActor[i]));
  }
  for (int i = 1; i <= last; ++i) {
    void* actor = SlotActor[i];
    const int32_t ch = SlotCharacter[i];
    Spell0610SliceRecord& r = Record(i);
    r.sliced = 0;
    r.delay = 0;
    if (actor == nullptr) continue;  // a slot without an actor is neither cut nor hit
    if (Spell0610CharacterForm(ch))
      Host::CharacterSetMotionSpeed(ch, 0);
    else
      Host::ActorSetMotionRate(actor, 0);
    r.sliced = S().sliceEnabled;
    if (r.sliced == 1) {
      const float f = InstanceFacing(actor);
      Mat4 y, d, m;
      Spell0610TurnY(&y, f);
      float tx, ty, tz;
      Host::ActorGetPosition(actor, &tx, &ty, &tz);
      const float a = DirectionFacing(tx - cx, tz - cz);
      const float b = WrapAngleOnce(kPi - a);
      Spell0610TurnY(&d, b);
      Host::MatMultiply(&m, &d, &y);
      CurrentSlot = i;
      ModelSlicer(actor, m, &r.pivotHeight, &r.cutHeight);
      Host::ActorGetMatrix(actor, &r.a);
      Host::ActorGetMatrix(actor, &r.b);
      const Vec4 at = {0.0f, r.cutHeight, 0.0f, 1.0f};
      Vec4 world;
      Host::VecTransform(&world, &r.a, &at);
      r.cutHeight = world.y;
      r.tumble[0] = r.tumble[1] = r.tumble[2] = 0.0f;
      r.tumbleSpeed[0] = 0.0f;
      r.tumbleSpeed[1] = Rnd(0.08f);
      r.tumbleSpeed[2] = Rnd(0.1f);
      const float speed = Up(1.0f) + 2.0f;
      r.driftSpeed = speed;
      r.driftDeceleration = speed * 0.02f;
      r.hold = 20;
      r.fade = 30;
      r.alpha = 128;
      Host::CharacterSetEffectFlag(ch, 0);
      Host::ActorLock(actor);
    } else if (Spell0610CharacterForm(ch)) {
      Host::CharacterSetVisible(ch, 1);
    } else {
      Host::ActorSetHidden(actor, 0);
    }
    r.delay = 55;
  }
  S().fragmentTask = TaskStart(&SliceFragmentTask, 0, 0);
  return 0;
}

void SliceFragmentTask(TaskNode* node) {
  Spell0610RenderStateReset();
  for (int i = 1; i <= Spell0610LastSlot(); ++i) {
    Spell0610SliceRecord& r = Record(i);
    void* actor = SlotActor[i];
    if (actor == nullptr) continue;
    if (r.sliced != 1) {
      if (r.delay > 0 && --r.delay == 0) {
        MotionRestore(i);
        Host::BattleHit(Battle.caster, SlotCharacter[i], 0);
      }
      continue;
    }
    if (r.delay >= 1) {
      if (--r.delay == 0) Host::BattleHit(Battle.caster, SlotCharacter[i], 0);
    } else {
      for (int k = 0; k < 3; ++k) r.tumble[k] = WrapAngleOnce(r.tumble[k] + r.tumbleSpeed[k]);
      if (r.hold >= 1) {
        r.hold -= 1;
      } else if (r.fade > 0) {
        if (--r.fade == 0) {
          S().fragmentTask = nullptr;
          TaskFree(node);
          return;
        }
        r.alpha = r.fade * 128 / 30;
      }
      r.a.m[13] -= r.driftSpeed;
      r.driftSpeed -= r.driftDeceleration;
      SliceDebrisEmit(i, r.alpha, r.cutHeight);
    }
    // A target without a model has nothing to be drawn through the hooks.
    void* model = ModelOf(actor);
    if (model == nullptr) continue;
    Host::ModelSetEnabled(model, 0);
    if (r.delay > 0) {
      Host::ModelSetFlag(model, 0);
    } else {
      Host::ModelSetFlag(model, 1);
      Host::ModelSetFlag(model, 1);
    }
    Host::ModelSetDrawHook(model, reinterpret_cast<void*>(&SliceDrawHook));
    if (r.fade <= 1) {
      Host::ActorSetDrawFlag(actor, 1);
      Host::ActorSetFlag(actor, 1);
    }
    if (MeshKind(actor)) Host::ModelPartsBegin();
  }
  Spell0610RenderStateRestore();
}

void Spell0610SliceSettingsRestore() {
  for (int i = 1; i <= Spell0610LastSlot(); ++i) {
    if (Record(i).sliced != 1 || SlotActor[i] == nullptr) continue;
    Host::ModelDrawParamA(SlotActor[i], -1, -1);
    Host::ModelDrawParamB(SlotActor[i], -1, -1);
  }
}
