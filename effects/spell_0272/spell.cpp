// Effect 0272: every battle character drawn in a separate host pass while
// the caster plays motions 184 to 188; two host objects spawned from the
// caster toward the first target, a flat 12.2 by 12.2 region at the first
// target, a particle at the caster's home and one at the first target with
// one hit on all targets; the characters given back once the hit particle
// has ended.
#include "effects/families/ego_member.h"
#include "frame/host_table.h"

namespace {

constexpr ego_member::Row kRow = {.number = 272, .pairs = 7, .sounds = 1, .programs = 2, .gate = EgoGateForm::NoWait};
EGO_MEMBER_PARTS(kRow, ego_member::kShapePrograms);
constinit EgoWorkBuffer<kRow.workSize> Work = {};

struct PlanePart {
  int32_t cleared;
  EgoVec position;
  EgoStdMat matrix;
};

struct Spell0272Task : EgoStepTask {
  EgoChr* firstTarget;
  PlanePart plane;
};
constinit Spell0272Task MainTask = {};

struct Nodes {
  EgoChrs group;  // every character of group 16: the caster, its side and the targets
  EgoChrDrawGroup pass;
  EgoChrPos2 targetPoint;
  EgoChrAng casterAngles;
  EgoSe sound;
  EgoVec home, unitScale, hitScale;
  EgoStdMat homeMatrix, hitMatrix;
  EgoNdPart homeParticle, hitParticle;
};
constinit Nodes N = {};

bool CasterMotionDone(Spell0272Task&) { return Host::CharacterMotionDone(EgoCasterId) != 0; }
int32_t StartMotion(int32_t motion) { return Host::CharacterStartMotion(EgoCasterId, motion); }

void Spawn(int32_t kind, int32_t frames) {
  Host::EffectSpawnObject(EgoCasterId, kind, MainTask.firstTarget->character, 0, frames, 0, 0, 0.0f, 1.0f, 0, 0);
}

void Matrix(EgoStdMat* m, EgoVec* position, EgoIVec* rotation, EgoVec* scale) {
  EgoStdMatInit({m, &SceneRoot, &EgoRootMatrix, position, rotation, scale});
  m->order = 1;
}

// The record of the first target in the group; the caster's (the group's
// first) when the host names no target or the group lacks it.
EgoChr* FirstTargetRecord() {
  EgoChrs& g = N.group;
  if (EgoTargetCount > 0)
    for (int32_t i = 0; i < g.count; ++i)
      if (g.records[i].character == static_cast<int32_t>(EgoTargetIds[0])) return &g.records[i];
  for (int32_t i = 0; i < g.count; ++i)
    if (g.records[i].character == EgoCasterId) return &g.records[i];
  return g.count > 0 ? &g.records[0] : nullptr;
}

void Spell0272PlaneInit(PlanePart* p) {
  Host::ResourceGetItem(EgoPackage, 2, 0);
  ego_member::RegionBoxAt(&p->position, &p->matrix, &N.targetPoint.value, &N.casterAngles, 6.1f);
  p->cleared = 0;
}

void Start(Spell0272Task* t) {
  N.group.cls = &EgoChrsClass;
  EgoChrsInit({&N.group, &SceneRoot, EgoCasterId, 16});
  t->firstTarget = FirstTargetRecord();
  for (int32_t i = 0; i < N.group.count; ++i) EgoChrApplyToModels({&N.group.records[i], 255});
  // The pass node gives the group back and leaves once its finish bit is set.
  N.pass.cls = &EgoChrDrawGroupClass;
  EgoNodeLink(&N.pass, &ScreenRoot);
  N.pass.group = &N.group;
  N.pass.pass = 255;
  N.pass.flags = 0;
  EgoChrPos2Init({&N.targetPoint, &SceneRoot, t->firstTarget});
  N.targetPoint.mode = kEgoChrPos2Height;
  N.targetPoint.point = 0;
  N.targetPoint.offset[0] = N.targetPoint.offset[1] = N.targetPoint.offset[2] = 0.0f;
  N.targetPoint.value.w = 1.0f;
  EgoEvalContext c = {&N.targetPoint, 0, EgoFrameStamp + 2, {0, 0}};
  EgoChrPos2Evaluate(&c);
  EgoChrAngInit(&N.casterAngles);
  N.casterAngles.character = static_cast<uint8_t>(EgoCasterId);
  EgoSeCreate(&N.sound, &N.targetPoint, 0);
  N.sound.volume = 64;
  N.sound.pitch = 256;
}

void FirstMotion(Spell0272Task&) {
  StartMotion(184);
  EgoSeStartNow(&N.sound);
}

// Motion 185 with the first host object, and a particle at the caster's home.
void HomeParticle(Spell0272Task&) {
  Spawn(2, StartMotion(185));
  EgoVecCreate(&N.home, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  Host::CharacterGetHomePosition(EgoCasterId, &N.home.value);
  N.home.value.w = 1.0f;
  EgoScaleCreate(&N.unitScale, 1.0f);
  Matrix(&N.homeMatrix, &N.home, &EgoRootRotation, &N.unitScale);
  EgoNdPartCreate(&N.homeParticle, &N.homeMatrix, 1);
}

// The hit particle at the first target, and one hit on all targets.
void HitParticle(Spell0272Task&) {
  EgoScaleCreate(&N.hitScale, 0.08f);
  Matrix(&N.hitMatrix, &N.targetPoint, &N.casterAngles, &N.hitScale);
  EgoNdPartCreate(&N.hitParticle, &N.hitMatrix, 0);
  Host::BattleHit(EgoCasterId, -5, 0);
}

// The characters given back once the hit particle has ended.
void GiveBack(Spell0272Task&) {
  N.pass.flags |= kEgoChrDrawFinish;
  Host::CharacterSetState(EgoCasterId, 0);
}

using Then = EgoStepThen;
constexpr EgoStep<Spell0272Task> kSteps[] = {
    {.step = 0, .run = [](Spell0272Task& t) { Start(&t); }, .next = 10, .then = Then::SameCall},
    {.step = 10, .run = FirstMotion, .next = 11},
    {.step = 11, .ready = CasterMotionDone, .run = HomeParticle, .next = 12},
    {.step = 12,
     .ready = CasterMotionDone,
     .run = [](Spell0272Task& t) { Spell0272PlaneInit(&t.plane); },
     .next = 20,
     .then = Then::SameCall},
    {.step = 20, .run = [](Spell0272Task&) { StartMotion(186); }, .restart = true, .next = 21},
    {.step = 21, .calls = 5, .run = HitParticle, .next = 22},
    {.step = 22, .ready = CasterMotionDone, .next = 30, .then = Then::SameCall},
    {.step = 30, .run = [](Spell0272Task&) { Spawn(1, StartMotion(187)); }, .next = 31},
    {.step = 31, .ready = CasterMotionDone, .run = [](Spell0272Task&) { StartMotion(188); }, .next = 32},
    {.step = 32,
     .ready = CasterMotionDone,
     .run = [](Spell0272Task&) { Host::CharacterSetState(EgoCasterId, 0); },
     .next = EgoProgramEnd,
     .then = Then::SameCall},
    {.step = EgoProgramEnd,
     .ready = [](Spell0272Task&) { return (N.hitParticle.flags & kEgoPartReleased) != 0; },
     .run = GiveBack,
     .then = Then::Finish},
};

void Spell0272Program(EgoTaskContext* c) {
  auto* t = static_cast<Spell0272Task*>(c->data);
  if (EgoStepsRun<kSteps>(*t)) EgoTaskUnlink(t);
}

constinit const EgoStartForm kStart = ego_member::StartForm(&Resources.package, Resources.table.entry, &MainTask,
                                                            &Spell0272Program, Work.work, kRow.workSize, 0);

}  // namespace

EGO_MEMBER_OVERLAY(kRow, &EgoStandardStart<kStart>)
