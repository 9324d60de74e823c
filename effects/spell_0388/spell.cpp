// Effect 0388: free model 20 is put under a matrix of the effect where it
// stands and plays two motions; it rises by a decaying step, spins up, spins
// and spins down while it drifts away. Particle bursts break out around its
// bone 112 at random intervals from twelve recycled slots, with screen
// flashes and a sound; three particle programs run at a point fixed to the
// model. The model then fades out, the particle points freeze where they
// are, and the effect ends once every particle has finished.
#include "effects/families/ego_member.h"
#include "effects/families/ego_slot_tasks.h"
#include "ego/ego.h"

void Spell0388MainProgram(EgoTaskContext* c);
void Spell0388MotionProgram(EgoTaskContext* c);
void Spell0388BurstProgram(EgoTaskContext* c);
void Spell0388BurstSlotProgram(EgoTaskContext* c);
void Spell0388DriftProgram(EgoTaskContext* c);

namespace {

constexpr int32_t kFree = EgoProgramSlotFree;
constexpr int32_t kModel = 20;
constexpr int32_t kBone = 112;
constexpr int32_t kSlots = 12;
constexpr int32_t kManagerBytes = 0x80000;
constexpr int32_t kParticleBase = 0x40000;
constexpr int32_t kMotionFirst = 0x108E101A;
constexpr int32_t kMotionSecond = 0x108E101B;
constexpr int32_t kDrawMatrixFlag = 0x10;  // of the model's host flag word

// --- Package: the program set (programs 0 to 3), one sound.
EGO_SINGLE_RESOURCES(388, PackageCounts({{2, 4}, {3, 4}, {6, 1}}), 4, kManagerBytes);

struct BurstSlot {
  EgoTask item;
  int32_t step;
  ego_slots::Frame frame;
  EgoNdPart particle;
};

struct BurstTask {
  EgoTask item;
  int32_t step;
  int32_t countdown;
  int32_t count;
  EgoChr* model;
  EgoFlash flash;
  EgoSe sound;
  BurstSlot slots[kSlots];
};

struct DriftTask {
  EgoTask item;
  int32_t step;
  int32_t countdown;
  int32_t spin;  // EgoAngle units per call
  float a;
  float b;
  float rise;
  EgoStdMat* matrix;
};

struct MotionTask {
  EgoTask item;
  int32_t step;
  int32_t countdown;
  EgoChr* model;
};

struct MainTask {
  EgoTask item;
  int32_t step;
  int32_t countdown;
  BurstTask burst;
  MotionTask motion;
  DriftTask drift;
  EgoChr model;
};
constinit MainTask Main = {};

constinit EgoVec ModelPoint = {};
constinit EgoIVec ModelTurn = {};
constinit EgoVec ModelScale = {};
constinit EgoStdMat ModelMatrix = {};
constinit EgoRtPos2 ModelMark = {};
constinit EgoVec FrozenMark = {};
constinit EgoVec Scale200 = {};
constinit EgoStdMat LargeMarkMatrix = {};
constinit EgoVec Scale049 = {};
constinit EgoStdMat FrozenMarkMatrix = {};
constinit EgoVec Scale028 = {};
constinit EgoStdMat SmallMarkMatrix = {};
constinit EgoNdPart ParticleA = {};
constinit EgoNdPart ParticleB = {};
constinit EgoNdPart ParticleC = {};
constinit EgoFlash MainFlash = {};

void Scale(EgoVec* node, float w) {
  EgoVecInit(node, &SceneRoot);
  node->value = Vec4{1.0f, 1.0f, 1.0f, w};
}

void MarkMatrix(EgoStdMat* node, EgoVec* position, EgoVec* scale) {
  EgoStdMatCreate(node, &SceneRoot, &EgoRootMatrix, position, &EgoRootRotation, scale);
}

using ego_slots::Finish;
using ego_slots::Spawn;

float Random() { return Host::RandomFloat(); }

void Colours(EgoFlash* flash, float level) {
  flash->color = Vec4{level, level, level, 128.0f};
  flash->endColor = Vec4{0.0f, 0.0f, 0.0f, 128.0f};
}

// One run of a flash from the colours written; the flags are left alone.
void Spell0388FlashStart(EgoFlash* flash, float rate) {
  Host::VecSub(&flash->delta, &flash->endColor, &flash->color);
  flash->passCount = 1;
  flash->rate = rate;
  flash->progress = 0.0f;
}

void Spell0388BurstSpawn(BurstSlot* slot, const Vec4* point, float size) {
  EgoTaskInsert(&EgoFirstTaskList, &slot->item, &Spell0388BurstSlotProgram, slot);
  Host::VecCopy(&slot->frame.point.value, point);
  slot->frame.point.value.w = 1.0f;
  ego_slots::FrameInit(&slot->frame, &EgoRootMatrix, &EgoRootRotation, size * 0.25f + 0.1f);
  EgoNdPartCreate(&slot->particle, &slot->frame.matrix, 0);
  slot->step = 0;
}

Vec4 Bone(const BurstTask& t) {
  Vec4 bone;
  Host::ActorGetBonePosition(t.model->object, kBone, nullptr, &bone);
  return bone;
}

// A burst 25 to 75 units short of the bone on every axis (r in [0, 1)).
void SpreadBurst(BurstTask& t, BurstSlot* slot, float sizeOffset) {
  Vec4 p = Bone(t);
  p.x += Random() * 50.0f - 75.0f;
  p.y += Random() * 50.0f - 75.0f;
  p.z += Random() * 50.0f - 75.0f;
  p.w = 1.0f;
  Spell0388BurstSpawn(slot, &p, Random() + sizeOffset);
}

// The four opening bursts, one to each side of the bone in x and y.
void OpeningBursts(BurstTask& t) {
  constexpr float kSigns[4][2] = {{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 1.0f}};
  for (int32_t i = 0; i < 4; ++i) {
    Vec4 p = Bone(t);
    p.x += kSigns[i][0] * ((Random() - 0.99f) * 50.0f);
    p.y += kSigns[i][1] * ((Random() - 0.99f) * 50.0f);
    p.z += -60.0f + Random() * 40.0f;
    p.w = 1.0f;
    Spell0388BurstSpawn(&t.slots[i], &p, Random());
  }
}

void Spell0388MotionSpawn(MotionTask* t, EgoChr* model) {
  t->model = model;
  Spawn(t, &Spell0388MotionProgram);
  EgoChrStartMotion(model, kMotionFirst);
}

void Setup(MainTask& m) {
  EgoChr& model = m.model;
  model.cls = &EgoChrClass;
  EgoChrInit({&model, &SceneRoot, kModel, kEgoChrModel});
  EgoVecInit(&ModelPoint, &SceneRoot);
  Host::ActorGetPosition(model.object, &ModelPoint.value.x, &ModelPoint.value.y, &ModelPoint.value.z);
  ModelPoint.value.w = 1.0f;
  EgoIVecInit(&ModelTurn, &SceneRoot);
  ModelTurn.value = EgoIVec4{0, EgoChrFacingAngle(&model), 0, 0};
  EgoVecInit(&ModelScale, &SceneRoot);
  EgoChrGetScale({&model, &ModelScale.value.x});
  EgoStdMatCreate(&ModelMatrix, &SceneRoot, &EgoRootMatrix, &ModelPoint, &ModelTurn, &ModelScale);
  EgoRtPos2Init(&ModelMark, &SceneRoot, &ModelMatrix);
  ModelMark.offset.x = 2000.0f;
  ModelMark.offset.y = 10000.0f;
  ModelMark.offset.z = 15000.0f;
  EgoChrAttachMatrix(&model, &ModelMatrix);
  Host::ActorSetFlags(model.object, Host::ActorGetFlags(model.object) & ~kDrawMatrixFlag);
  Spell0388MotionSpawn(&m.motion, &model);

  BurstTask& b = m.burst;
  b.countdown = 0;
  b.count = 0;
  b.model = &model;
  for (BurstSlot& s : b.slots) s.step = kFree;
  Spawn(&b, &Spell0388BurstProgram);
  DriftTask& d = m.drift;
  d.matrix = &ModelMatrix;
  Spawn(&d, &Spell0388DriftProgram);
}

// The particle points stop following the model.
void Freeze() {
  Host::VecCopy(&FrozenMark.value, &ModelMark.value);
  LargeMarkMatrix.position = &FrozenMark;
  SmallMarkMatrix.position = &FrozenMark;
}

}  // namespace

void Spell0388MainProgram(EgoTaskContext*) {
  MainTask& m = Main;
  switch (m.step) {
    case 0:
      Setup(m);
      m.countdown = 30;
      m.step = 20;
      break;
    case 20:
      if (m.countdown > 0) break;
      m.countdown = 135;
      m.step = 10;
      break;
    case 10:
      if (m.countdown > 0) break;
      Scale(&Scale200, 2.0f);
      MarkMatrix(&LargeMarkMatrix, &ModelMark, &Scale200);
      EgoNdPartCreate(&ParticleA, &LargeMarkMatrix, 2);
      m.countdown = 65;
      m.step = 11;
      break;
    case 11:
      if (m.countdown != 0) break;
      EgoVecInit(&FrozenMark, &SceneRoot);
      Host::VecCopy(&FrozenMark.value, &ModelMark.value);
      Scale(&Scale049, 0.49f);
      MarkMatrix(&FrozenMarkMatrix, &FrozenMark, &Scale049);
      EgoNdPartCreate(&ParticleB, &FrozenMarkMatrix, 3);
      EgoFlashInit(&MainFlash);
      Colours(&MainFlash, 96.0f);
      EgoLerpStart(&MainFlash, 0.025f);
      Host::ActorSetFlags(m.model.object, 0);
      m.countdown = 10;
      m.step = 12;
      break;
    case 12:
      if (m.countdown > 0) break;
      Scale(&Scale028, 0.28f);
      MarkMatrix(&SmallMarkMatrix, &ModelMark, &Scale028);
      EgoNdPartCreate(&ParticleC, &SmallMarkMatrix, 1);
      m.step = 30;
      [[fallthrough]];
    case 30:
      m.countdown = 100;
      m.step = 31;
      break;
    case 31:
      if (m.countdown > 0) break;
      EgoChrShowAndApply({&m.model, 0.0f, 60});
      m.countdown = 90;
      m.step = 32;
      break;
    case 32:
      if (m.countdown > 0) break;
      m.burst.step = EgoProgramEnd;
      m.drift.step = EgoProgramEnd;
      Freeze();
      m.step = EgoProgramEnd;
      break;
    case EgoProgramEnd:
      if (m.motion.step != kFree || m.burst.step != kFree || m.drift.step != kFree) break;
      EgoNodeDetach(&m.model);
      EgoChrRelease(&m.model);
      ego_member::Unlink(&m.item);
      return;
    default:
      break;
  }
  --m.countdown;
}

void Spell0388MotionProgram(EgoTaskContext* c) {
  MotionTask& t = *static_cast<MotionTask*>(c->data);
  switch (t.step) {
    case 0: {
      EgoChrMotionDoneRecord done = {t.model, 0};
      EgoChrMotionDone(&done);
      if (done.result == 0) break;
      EgoChrStartMotion(t.model, kMotionSecond);
      t.countdown = 240;
      t.step = 10;
      break;
    }
    case 10:
      if (t.countdown != 0) break;
      Finish(&t);
      return;
    default:
      break;
  }
  --t.countdown;
}

void Spell0388BurstProgram(EgoTaskContext* c) {
  BurstTask& t = *static_cast<BurstTask*>(c->data);
  switch (t.step) {
    case 0:
      OpeningBursts(t);
      EgoFlashInit(&t.flash);
      Colours(&t.flash, 128.0f);
      Spell0388FlashStart(&t.flash, 0.1f);
      // Sound 0 at once, without position.
      EgoSeCreate(&t.sound);
      t.sound.flags = kEgoSeStartPending | kEgoSeNotPositional | 4u;
      t.sound.delay = 0;
      t.count = 4;
      t.countdown = 60;
      t.step = 1;
      break;
    case 1:
      if (t.countdown > 0) break;
      SpreadBurst(t, &t.slots[t.count], 0.3f);
      Colours(&t.flash, 96.0f);
      Spell0388FlashStart(&t.flash, 0.1f);
      ++t.count;
      t.countdown = 15;
      t.step = 2;
      break;
    case 2:
      if (t.countdown > 0) break;
      // The count stays: the first burst of step 10 waits for this slot.
      SpreadBurst(t, &t.slots[t.count], 0.3f);
      Colours(&t.flash, 96.0f);
      EgoLerpStart(&t.flash, 0.1f);
      t.countdown = 8 + Host::RandomInt() % 8;
      t.step = 10;
      break;
    case 10: {
      if (t.countdown > 0) break;
      BurstSlot* slot = &t.slots[t.count % kSlots];
      if (slot->step != kFree) break;
      SpreadBurst(t, slot, -0.99f);
      ++t.count;
      t.countdown = 1 + Host::RandomInt() % 8;
      break;
    }
    case EgoProgramEnd:
      Finish(&t);
      return;
    default:
      break;
  }
  --t.countdown;
}

void Spell0388BurstSlotProgram(EgoTaskContext* c) {
  BurstSlot& s = *static_cast<BurstSlot*>(c->data);
  if (s.step != 0 || !(s.particle.flags & kEgoPartReleased)) return;
  ego_slots::FrameDetach(&s.frame);
  Finish(&s);
}

void Spell0388DriftProgram(EgoTaskContext* c) {
  DriftTask& t = *static_cast<DriftTask*>(c->data);
  Vec4& at = t.matrix->position->value;
  int32_t& turn = t.matrix->rotationInput->value.y;
  auto move = [&t, &at]() {
    at.x -= t.a;
    at.y -= t.b;
    at.z += t.a;
  };
  switch (t.step) {
    case 0:
      t.step = 20;
      [[fallthrough]];
    case 20:
      t.rise = 7.0f;
      t.countdown = 60;
      t.step = 21;
      [[fallthrough]];
    case 21:
      t.rise *= 0.8f;
      at.y += t.rise;
      if (t.countdown > 0) break;
      t.step = 10;
      [[fallthrough]];
    case 10:
      t.spin = 0;
      t.a = 0.0f;
      t.b = 0.0f;
      t.step = 11;
      [[fallthrough]];
    case 11:
      t.a += 0.006f;
      t.spin += 2;
      t.b += 0.003f;
      turn += t.spin;
      move();
      if (t.spin < 128) break;
      t.countdown = 80;
      t.step = 12;
      break;
    case 12:
      turn += t.spin;
      move();
      if (t.countdown > 0) break;
      t.step = 13;
      break;
    case 13:
      t.spin -= 4;
      turn += t.spin;
      move();
      if (t.spin > 0) break;
      t.step = 14;
      break;
    case 14:
      move();
      break;
    case EgoProgramEnd:
      Finish(&t);
      return;
    default:
      break;
  }
  --t.countdown;
}

namespace {
constexpr EgoStartForm StartForm() {
  EgoStartForm f = EGO_SINGLE_FORM(&Main.item, &Spell0388MainProgram, 1);  // the countdown
  f.setup = EgoSetup::RootOnly;
  f.particleBaseOffset = kParticleBase;
  return f;
}
constinit EgoStartForm kStart = StartForm();
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::NoWait, 0);
