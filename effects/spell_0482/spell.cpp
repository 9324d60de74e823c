// Effect 0482: a particle program flies from a point on the caster's bone 12
// toward the first target and, 25 frames later, a second one from the target
// back toward that point, with the hit on the first target; meanwhile the
// caster plays one motion, the scene dims, then flashes dark blue and
// brightens back to normal.
//
// Two tasks: the main program and the caster's motion task, inserted in
// front of it in the first frame (so first stepped in the second). The main
// program hands the caster back once the motion task has finished.
#include "effects/families/ego_member.h"
#include "ego/ego.h"
#include "ego/ego_motion.h"

void Spell0482Program(EgoTaskContext* c);
void Spell0482MotionTask(EgoTaskContext* c);
void Spell0482MovMatInit(const EgoMovMatAimRecord& r);

namespace {

constexpr int32_t kBone = 12;
constexpr int32_t kTargetPoint = 17;
constexpr int32_t kReturnDelay = 25;
constexpr int32_t kMotionDelay = 10;
constexpr int32_t kWideAction = 122;  // the bone point's offset at set-up
constexpr int32_t kSwingAction = 121; // the motion chosen at frame 10
constexpr int32_t kMotionDone = 20000;

// --- Package: 10 + 10 items of kinds 2 and 3, two sounds and the program set.
EGO_SINGLE_RESOURCES(482, PackageCounts({{2, 10}, {3, 10}, {6, 2}}), 2, 0x100000);

struct MotionTask {
  EgoTask item;
  int32_t step;
  int32_t countdown;  // -1 at the end of every call
};

struct Spell0482Task {
  EgoTask item;
  int32_t step;
  int32_t counter;    // +1 at the end of every call
  int32_t countdown;  // -1 at the end of every call
  ego_member::Targets targets;
  EgoChr caster;
  EgoVec targetPoint;
  EgoVec outboundScale;
  EgoVec returnScale;
  EgoRtPos2 bonePoint;
  EgoBoneMat boneMatrix;
  EgoMovMatAim outboundMatrix;
  EgoMovMatAim returnMatrix;
  EgoNdPart outbound;
  EgoNdPart back;
  EgoSe firstSound;
  EgoSe secondSound;
  MotionTask motion;
};
constinit Spell0482Task Main = {};

void Scale(EgoVec* node, float w) {
  EgoVecInit(node, &SceneRoot);
  node->value = Vec4{1.0f, 1.0f, 1.0f, w};
}

void Particle(EgoNdPart* node, EgoMat* matrix, int32_t program) {
  node->cls = &EgoNdPartClass;
  EgoNdPartInit({node, &ScreenRoot, matrix, EgoProgramSet, &EgoPppManager, program});
}

void Sound(EgoSe* node, EgoVec* at, int32_t index) {
  EgoSeCreate(node, at, index);
  node->flags |= kEgoSeStartPending;
  node->delay = 0;
}

bool HasTarget(Spell0482Task& m) { return m.targets.count > 0; }

// Frame 0: the nodes of the outbound flight, the dim, the first sound and
// the motion task. Without a target the flight aims at the caster's own
// point.
void Outbound(Spell0482Task& m) {
  m.caster.cls = &EgoChrClass;
  EgoChrInit({&m.caster, &SceneRoot, EgoCasterId, 0});
  ego_member::TargetsInit(&m.targets, &SceneRoot, EgoCasterId, 0, 0);
  EgoVecInit(&m.targetPoint, &SceneRoot);
  void* aim = HasTarget(m) ? m.targets.Record(0).object : m.caster.object;
  Host::ActorGetPointPosition(aim, kTargetPoint, &m.targetPoint.value);
  m.targetPoint.value.w = 1.0f;
  EgoBoneMatInit(&m.boneMatrix);
  m.boneMatrix.actor = m.caster.object;
  m.boneMatrix.bone = kBone;
  EgoRtPos2Init(&m.bonePoint, &SceneRoot, &m.boneMatrix);
  m.bonePoint.offset = Host::CharacterGetAction(EgoCasterId) == kWideAction ? Vec4{1.0f, -0.2f, 1.0f, 1.0f}
                                                                           : Vec4{1.25f, -0.2f, -0.4f, 1.0f};
  Scale(&m.outboundScale, 0.15f);
  Spell0482MovMatInit({&m.outboundMatrix, &SceneRoot, &m.bonePoint, &m.outboundScale, &m.targetPoint});
  m.outboundMatrix.cls = &EgoMovMatAimClass;
  Particle(&m.outbound, &m.outboundMatrix, 1);
  EgoBgValStatic.cls = &EgoBgValClass;
  EgoBgValInit({&EgoBgValStatic, &ScreenRoot});
  ego_member::SetBackgroundTargets(0.5f);
  EgoBgValFade(0.025f);
  Sound(&m.firstSound, &m.bonePoint, 0);
  EgoTaskInsert(&EgoFirstTaskList, &m.motion.item, &Spell0482MotionTask, &m.motion);
  m.motion.step = 0;
  m.motion.countdown = 0;
}

// Frame 25: the return flight, the hit, the second sound, the flash and the
// brightening.
void Return(Spell0482Task& m) {
  Scale(&m.returnScale, 2.04f);
  Spell0482MovMatInit({&m.returnMatrix, &SceneRoot, &m.targetPoint, &m.returnScale, &m.bonePoint});
  m.returnMatrix.cls = &EgoMovMatAimClass;
  Particle(&m.back, &m.returnMatrix, 0);
  if (HasTarget(m)) Host::BattleHit(EgoCasterId, m.targets.Record(0).character, 0);
  Sound(&m.secondSound, &m.targetPoint, 1);
  EgoBgVal& b = EgoBgValStatic;
  b.colour.x = 0.0f;
  b.colour.y = 0.0f;
  b.colour.z = 0.1f;
  b.background = Vec4{0.0f, 0.0f, 0.1f, 0.0f};
  ego_member::SetBackgroundTargets(1.0f);
  EgoBgValFadeOut(0.015f, 1.0f);
}

}  // namespace

// The aiming matrix: at the position input, its z axis from the target input
// toward it, not smoothed.
void Spell0482MovMatInit(const EgoMovMatAimRecord& r) { EgoMovMatInit(r); }

void Spell0482MotionTask(EgoTaskContext*) {
  MotionTask& t = Main.motion;
  switch (t.step) {
    case 0:
      t.countdown = kMotionDelay;
      t.step = 1;
      break;
    case 1:
      if (t.countdown > 0) break;
      t.step = 10;
      Host::CharacterStartMotion(EgoCasterId, Host::CharacterGetAction(EgoCasterId) == kSwingAction ? 122 : 138);
      t.step = 11;
      break;
    case 11:
      if (Host::CharacterMotionDone(EgoCasterId) == 0) break;
      ego_member::Unlink(&t.item);
      t.step = kMotionDone;
      break;
    default:
      break;
  }
  --t.countdown;
}

void Spell0482Program(EgoTaskContext*) {
  Spell0482Task& m = Main;
  switch (m.step) {
    case 0:
      Outbound(m);
      m.step = 10;
      [[fallthrough]];
    case 10:
      m.countdown = kReturnDelay;
      m.step = 11;
      break;
    case 11:
      if (m.countdown > 0) break;
      Return(m);
      m.step = EgoProgramEnd;
      [[fallthrough]];
    case EgoProgramEnd:
      if (m.motion.step != kMotionDone) break;
      EgoNodeDetach(&m.targets.group);
      EgoNodeDetach(&m.caster);
      EgoChrRelease(&m.caster);
      ego_member::Unlink(&m.item);
      return;
    default:
      break;
  }
  ++m.counter;
  --m.countdown;
}

namespace {
constexpr EgoStartForm kStart = EGO_SINGLE_FORM(&Main.item, &Spell0482Program, 2);  // the counter and the countdown
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::StateWait, kEgoFrameBegin);
