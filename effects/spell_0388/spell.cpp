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
  int32_t clock;
  int32_t gap;  // calls from one burst to the next, drawn at random
  int32_t count;
  EgoChr* model;
  EgoFlash flash;
  EgoSe sound;
  BurstSlot slots[kSlots];
};

struct DriftTask {
  EgoTask item;
  int32_t step;
  int32_t clock;
  int32_t spin;  // EgoAngle units per call
  float a;
  float b;
  float rise;
  EgoStdMat* matrix;
};

struct MotionTask {
  EgoTask item;
  int32_t step;
  int32_t clock;
  EgoChr* model;
};

struct MainTask : EgoStepTask {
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

using Then = EgoStepThen;

// --- The main program: the model's timeline.
void LargeMark(MainTask&) {
  EgoScaleCreate(&Scale200, 2.0f);
  MarkMatrix(&LargeMarkMatrix, &ModelMark, &Scale200);
  EgoNdPartCreate(&ParticleA, &LargeMarkMatrix, 2);
}

// A particle at the mark where it stands now, the screen flash, and the
// model's host flags cleared.
void FrozenMarkParticle(MainTask& m) {
  EgoVecInit(&FrozenMark, &SceneRoot);
  Host::VecCopy(&FrozenMark.value, &ModelMark.value);
  EgoScaleCreate(&Scale049, 0.49f);
  MarkMatrix(&FrozenMarkMatrix, &FrozenMark, &Scale049);
  EgoNdPartCreate(&ParticleB, &FrozenMarkMatrix, 3);
  EgoFlashInit(&MainFlash);
  Colours(&MainFlash, 96.0f);
  EgoLerpStart(&MainFlash, 0.025f);
  Host::ActorSetFlags(m.model.object, 0);
}

void SmallMark(MainTask&) {
  EgoScaleCreate(&Scale028, 0.28f);
  MarkMatrix(&SmallMarkMatrix, &ModelMark, &Scale028);
  EgoNdPartCreate(&ParticleC, &SmallMarkMatrix, 1);
}

void FadeOutModel(MainTask& m) { EgoChrShowAndApply({&m.model, 0.0f, 60}); }

void EndBurstsAndDrift(MainTask& m) {
  m.burst.step = EgoProgramEnd;
  m.drift.step = EgoProgramEnd;
  Freeze();
}

bool TasksFree(MainTask& m) { return m.motion.step == kFree && m.burst.step == kFree && m.drift.step == kFree; }

void ReleaseModel(MainTask& m) { EgoChrHandBack(&m.model); }

constexpr EgoStep<MainTask> kMainSteps[] = {
    {.step = 0, .run = Setup, .restart = true, .next = 20},
    {.step = 20, .calls = 30, .restart = true, .next = 10},
    {.step = 10, .calls = 135, .run = LargeMark, .restart = true, .next = 11},
    {.step = 11, .calls = 65, .run = FrozenMarkParticle, .restart = true, .next = 12},
    {.step = 12, .calls = 10, .run = SmallMark, .next = 30, .then = Then::SameCall},
    {.step = 30, .restart = true, .next = 31},
    {.step = 31, .calls = 100, .run = FadeOutModel, .restart = true, .next = 32},
    {.step = 32, .calls = 90, .run = EndBurstsAndDrift, .next = EgoProgramEnd},
    {.step = EgoProgramEnd, .ready = TasksFree, .run = ReleaseModel, .then = Then::Finish},
};

// --- The model's second motion, 240 calls long.
bool ModelMotionDone(MotionTask& t) {
  EgoChrMotionDoneRecord done = {t.model, 0};
  EgoChrMotionDone(&done);
  return done.result != 0;
}

constexpr EgoStep<MotionTask> kMotionSteps[] = {
    {.step = 0,
     .ready = ModelMotionDone,
     .run = [](MotionTask& t) { EgoChrStartMotion(t.model, kMotionSecond); },
     .restart = true,
     .next = 10},
    {.step = 10, .calls = 240, .then = Then::Finish},
};

// --- The bursts: four at once, two more, then one whenever the next slot is
// free, at random intervals, with the flash and the sound.
void OpeningBurstsAndFlash(BurstTask& t) {
  OpeningBursts(t);
  EgoFlashInit(&t.flash);
  Colours(&t.flash, 128.0f);
  EgoFlashPass(&t.flash, 0.1f);
  // Sound 0 at once, without position.
  EgoSeCreate(&t.sound);
  t.sound.flags = kEgoSeStartPending | kEgoSeNotPositional | 4u;
  t.sound.delay = 0;
  t.count = 4;
}

void FifthBurst(BurstTask& t) {
  SpreadBurst(t, &t.slots[t.count], 0.3f);
  Colours(&t.flash, 96.0f);
  EgoFlashPass(&t.flash, 0.1f);
  ++t.count;
}

// The count stays: the first burst of step 10 waits for this slot.
void SixthBurst(BurstTask& t) {
  SpreadBurst(t, &t.slots[t.count], 0.3f);
  Colours(&t.flash, 96.0f);
  EgoLerpStart(&t.flash, 0.1f);
  t.gap = 8 + Host::RandomInt() % 8;
}

BurstSlot* NextSlot(BurstTask& t) { return &t.slots[t.count % kSlots]; }
bool NextSlotDue(BurstTask& t) { return t.clock >= t.gap && NextSlot(t)->step == kFree; }
void NextBurst(BurstTask& t) {
  SpreadBurst(t, NextSlot(t), -0.99f);
  ++t.count;
  t.gap = 1 + Host::RandomInt() % 8;
}

constexpr EgoStep<BurstTask> kBurstSteps[] = {
    {.step = 0, .run = OpeningBurstsAndFlash, .restart = true, .next = 1},
    {.step = 1, .calls = 60, .run = FifthBurst, .restart = true, .next = 2},
    {.step = 2, .calls = 15, .run = SixthBurst, .restart = true, .next = 10},
    // Until the main program ends it.
    {.step = 10, .ready = NextSlotDue, .run = NextBurst, .restart = true, .next = 10},
    {.step = EgoProgramEnd, .then = Then::Finish},
};

// --- The drift: a decaying rise, then a spin up, a spin, a spin down, and
// the drift alone until the main program ends it.
void Move(DriftTask& t) {
  Vec4& at = t.matrix->position->value;
  at.x -= t.a;
  at.y -= t.b;
  at.z += t.a;
}
void Turn(DriftTask& t) { t.matrix->rotationInput->value.y += t.spin; }

void Rise(DriftTask& t) {
  t.rise *= 0.8f;
  t.matrix->position->value.y += t.rise;
}

void SpinUp(DriftTask& t) {
  t.a += 0.006f;
  t.spin += 2;
  t.b += 0.003f;
  Turn(t);
  Move(t);
}

void Spin(DriftTask& t) {
  Turn(t);
  Move(t);
}

void SpinDown(DriftTask& t) {
  t.spin -= 4;
  Turn(t);
  Move(t);
}

void SpinStart(DriftTask& t) {
  t.spin = 0;
  t.a = 0.0f;
  t.b = 0.0f;
}

constexpr EgoStep<DriftTask> kDriftSteps[] = {
    {.step = 0, .next = 20, .then = Then::SameCall},
    {.step = 20, .run = [](DriftTask& t) { t.rise = 7.0f; }, .restart = true, .next = 21, .then = Then::SameCall},
    {.step = 21, .each = Rise, .calls = 60, .next = 10, .then = Then::SameCall},
    {.step = 10, .run = SpinStart, .next = 11, .then = Then::SameCall},
    {.step = 11, .each = SpinUp, .ready = [](DriftTask& t) { return t.spin >= 128; }, .restart = true, .next = 12},
    {.step = 12, .each = Spin, .calls = 80, .next = 13},
    {.step = 13, .each = SpinDown, .ready = [](DriftTask& t) { return t.spin <= 0; }, .next = 14},
    {.step = 14, .run = Move, .next = 14},
    {.step = EgoProgramEnd, .then = Then::Finish},
};

}  // namespace

void Spell0388MainProgram(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main);
}

void Spell0388MotionProgram(EgoTaskContext* c) { EgoStepsProgram<MotionTask, kMotionSteps, Finish>(c); }

void Spell0388BurstProgram(EgoTaskContext* c) { EgoStepsProgram<BurstTask, kBurstSteps, Finish>(c); }

void Spell0388BurstSlotProgram(EgoTaskContext* c) {
  BurstSlot& s = *static_cast<BurstSlot*>(c->data);
  if (s.step != 0 || !(s.particle.flags & kEgoPartReleased)) return;
  ego_slots::FrameDetach(&s.frame);
  Finish(&s);
}

void Spell0388DriftProgram(EgoTaskContext* c) { EgoStepsProgram<DriftTask, kDriftSteps, Finish>(c); }

namespace {
constexpr EgoStartForm StartForm() {
  EgoStartForm f = EGO_SINGLE_FORM(&Main, &Spell0388MainProgram, 1);  // the clock
  f.setup = EgoSetup::RootOnly;
  f.particleBaseOffset = kParticleBase;
  return f;
}
constinit EgoStartForm kStart = StartForm();
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::NoWait, 0);
