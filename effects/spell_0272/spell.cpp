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

struct Spell0272Task : EgoProgramTask {
  int32_t counter;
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

bool MotionDone() { return Host::CharacterMotionDone(EgoCasterId) != 0; }
int32_t StartMotion(int32_t motion) { return Host::CharacterStartMotion(EgoCasterId, motion); }

void Spawn(int32_t kind, int32_t frames) {
  Host::EffectSpawnObject(EgoCasterId, kind, MainTask.firstTarget->character, 0, frames, 0, 0, 0.0f, 1.0f, 0, 0);
}

void Vec(EgoVec* v, const Vec4& value) {
  EgoVecInit(v, &SceneRoot);
  v->value = value;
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

void Spell0272Program(EgoTaskContext* c) {
  auto* t = static_cast<Spell0272Task*>(c->data);
  bool reset = false;
  switch (t->step) {
    case 0:
      Start(t);
      t->step = 10;
      [[fallthrough]];
    case 10:
      StartMotion(184);
      N.sound.flags |= kEgoSeStartPending;
      N.sound.delay = 0;
      t->step = 11;
      break;
    case 11: {
      if (!MotionDone()) break;
      Spawn(2, StartMotion(185));
      Vec(&N.home, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
      Host::CharacterGetHomePosition(EgoCasterId, &N.home.value);
      N.home.value.w = 1.0f;
      Vec(&N.unitScale, Vec4{1.0f, 1.0f, 1.0f, 1.0f});
      Matrix(&N.homeMatrix, &N.home, &EgoRootRotation, &N.unitScale);
      EgoNdPartCreate(&N.homeParticle, &N.homeMatrix, 1);
      t->step = 12;
      break;
    }
    case 12:
      if (!MotionDone()) break;
      Spell0272PlaneInit(&t->plane);
      t->step = 20;
      [[fallthrough]];
    case 20:
      StartMotion(186);
      t->step = 21;
      t->counter = 1;
      reset = true;
      break;
    case 21:
      if (t->counter < 5) break;
      Vec(&N.hitScale, Vec4{1.0f, 1.0f, 1.0f, 0.08f});
      Matrix(&N.hitMatrix, &N.targetPoint, &N.casterAngles, &N.hitScale);
      EgoNdPartCreate(&N.hitParticle, &N.hitMatrix, 0);
      Host::BattleHit(EgoCasterId, -5, 0);
      t->step = 22;
      break;
    case 22:
      if (!MotionDone()) break;
      t->step = 30;
      [[fallthrough]];
    case 30:
      Spawn(1, StartMotion(187));
      t->step = 31;
      break;
    case 31:
      if (!MotionDone()) break;
      StartMotion(188);
      t->step = 32;
      break;
    case 32:
      if (!MotionDone()) break;
      Host::CharacterSetState(EgoCasterId, 0);
      t->step = EgoProgramEnd;
      [[fallthrough]];
    case EgoProgramEnd:
      if (!(N.hitParticle.flags & kEgoPartReleased)) break;
      N.pass.flags |= kEgoChrDrawFinish;
      Host::CharacterSetState(EgoCasterId, 0);
      ego_member::Unlink(t);
      return;
    default:
      break;
  }
  if (!reset) t->counter += 1;
}

constinit const EgoStartForm kStart = ego_member::StartForm(&Resources.package, Resources.table.entry, &MainTask,
                                                            &Spell0272Program, Work.work, kRow.workSize, 0);

}  // namespace

EGO_MEMBER_OVERLAY(kRow, &EgoStandardStart<kStart>)
