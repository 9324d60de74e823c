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

using MotionTask = EgoStepTask;

struct Spell0482Task : EgoStepTask {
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

void Sound(EgoSe* node, EgoVec* at, int32_t index) {
  EgoSeCreate(node, at, index);
  EgoSeStartNow(node);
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
  EgoScaleCreate(&m.outboundScale, 0.15f);
  Spell0482MovMatInit({&m.outboundMatrix, &SceneRoot, &m.bonePoint, &m.outboundScale, &m.targetPoint});
  m.outboundMatrix.cls = &EgoMovMatAimClass;
  EgoNdPartCreate(&m.outbound, &m.outboundMatrix, 1);
  EgoBgValStatic.cls = &EgoBgValClass;
  EgoBgValInit({&EgoBgValStatic, &ScreenRoot});
  ego_member::SetBackgroundTargets(0.5f);
  EgoBgValFade(0.025f);
  Sound(&m.firstSound, &m.bonePoint, 0);
  EgoTaskInsert(&EgoFirstTaskList, &m.motion, &Spell0482MotionTask, &m.motion);
  m.motion.step = 0;
}

// Frame 25: the return flight, the hit, the second sound, the flash and the
// brightening.
void Return(Spell0482Task& m) {
  EgoScaleCreate(&m.returnScale, 2.04f);
  Spell0482MovMatInit({&m.returnMatrix, &SceneRoot, &m.targetPoint, &m.returnScale, &m.bonePoint});
  m.returnMatrix.cls = &EgoMovMatAimClass;
  EgoNdPartCreate(&m.back, &m.returnMatrix, 0);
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

namespace {

using Then = EgoStepThen;

// The caster's motion, chosen by its action at call 10.
void Swing(MotionTask&) {
  Host::CharacterStartMotion(EgoCasterId, Host::CharacterGetAction(EgoCasterId) == kSwingAction ? 122 : 138);
}
bool CasterMotionDone(MotionTask&) { return Host::CharacterMotionDone(EgoCasterId) != 0; }

constexpr EgoStep<MotionTask> kMotionSteps[] = {
    {.step = 0, .restart = true, .next = 1},
    {.step = 1, .calls = kMotionDelay, .run = Swing, .next = 11},
    {.step = 11, .ready = CasterMotionDone, .then = Then::Finish},
};

// The caster is handed back once its motion task has finished.
bool MotionFinished(Spell0482Task& m) { return m.motion.step == kMotionDone; }
void HandBackCaster(Spell0482Task& m) {
  EgoNodeDetach(&m.targets.group);
  EgoChrHandBack(&m.caster);
}

constexpr EgoStep<Spell0482Task> kMainSteps[] = {
    {.step = 0, .run = Outbound, .next = 10, .then = Then::SameCall},
    {.step = 10, .restart = true, .next = 11},
    {.step = 11, .calls = kReturnDelay, .run = Return, .next = EgoProgramEnd, .then = Then::SameCall},
    {.step = EgoProgramEnd, .ready = MotionFinished, .run = HandBackCaster, .then = Then::Finish},
};

}  // namespace

void Spell0482MotionTask(EgoTaskContext*) {
  MotionTask& t = Main.motion;
  if (!EgoStepsRun<kMotionSteps>(t)) return;
  EgoTaskUnlink(&t);
  t.step = kMotionDone;
}

void Spell0482Program(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main);
}

namespace {
constexpr EgoStartForm kStart = EGO_SINGLE_FORM(&Main, &Spell0482Program, 1);  // the clock
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::StateWait, kEgoFrameBegin);
