// Effect 0186: the caster plays motion 186 while its actor's node 99 is
// taken over: the node flies spinning from its place toward the first
// target with sparks on a spinning frame around it and particles at the
// launch point; on arrival a particle program aimed from the caster's bone
// 99 at the target starts and the hit is reported; when the motion has
// ended the node comes back under a second override that spins down, and a
// large burst with a sound closes the effect.
#include "effects/families/ego_member.h"
#include "ego/ego.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

namespace {

constexpr int32_t kMotion = 186;
constexpr int32_t kBone = 99;
constexpr int32_t kSpinSpeed = 5461;  // angle units per call (32768 = pi)
constexpr int32_t kLaunchCall = 24;
constexpr int32_t kEndCalls = 60;
constexpr float kReturnStep = 0.005f;

// --- Package: the program set (programs 0 to 4), three sounds (bank item 2).
EGO_SINGLE_RESOURCES(186, PackageCounts({{2, 5}, {3, 5}, {6, 3}}), 5, 0x100000);

using MainTask = EgoStepTask;
constinit MainTask Main = {};

constinit EgoTgts Targets = {};
constinit EgoChr CasterChr = {};  // the aim without a target
constinit EgoVec BoneOffset = {};
constinit EgoVec BoneScale = {};
constinit EgoIVec BoneTurn = {};
constinit EgoBoneMat BoneFrame = {};
constinit EgoFixMat LaunchFrame = {};
constinit EgoGoTgt FlightPoint = {};
constinit EgoSpinVec SpinA = {};
constinit EgoOvrMat NodeOverride = {};
constinit EgoVec SparkScale = {};
constinit EgoSpinVec SpinB = {};
constinit EgoStdMat SparkFrame = {};
constinit EgoBonePos CasterBonePoint = {};
constinit EgoChrPos2 TargetPoint = {};
constinit EgoIVec AimTurn = {};
constinit EgoLookAng Aim = {};
constinit EgoVec ImpactScale = {};
constinit EgoStdMat ImpactFrame = {};
constinit EgoVec ReturnOffset = {};
constinit EgoVec BurstScale = {};
constinit EgoStdMat BurstFrame = {};
constinit EgoNdPart P0 = {};
constinit EgoNdPart P1 = {};
constinit EgoNdPart P2 = {};
constinit EgoNdPart P3 = {};
constinit EgoSe Sound0 = {};
constinit EgoSe Sound1 = {};
constinit EgoSe Sound2 = {};

void* CasterActor() { return Host::CharacterGetActor(EgoCasterId); }

void Sound(EgoSe* node, EgoMat* matrix, int32_t index) {
  EgoSeCreate(node, matrix, index);
  EgoSeStartNow(node);
}

// The first target; the caster when the host names none, so that the
// flight and the aim never ask for a character that is not there.
EgoChr* FirstTarget() { return Targets.count > 0 ? &Targets.records[0] : &CasterChr; }

void Override(EgoVec* position, int32_t follow) {
  EgoOvrMatInit(&NodeOverride, position, &SpinA, 0, CasterActor());
  NodeOverride.order = 1;
  NodeOverride.follow = follow;
}

void Launch() {
  Host::CharacterStartMotion(EgoCasterId, kMotion);
  EgoFixMatInit({&LaunchFrame, &SceneRoot, &BoneFrame});
  EgoNdPartCreate(&P3, &LaunchFrame, 3);
  P0.matrix = &LaunchFrame;
  FlightPoint.cls = &EgoGoTgtClass;
  EgoGoTgtInit({&FlightPoint, &SceneRoot, FirstTarget(), 10.0f, 0.5f});
  Host::VecCopy(&FlightPoint.start, EgoRow(&BoneFrame.world, 3));
  EgoSpinVecInit(&SpinA);
  SpinA.velocity[0] = kSpinSpeed;
  Override(&FlightPoint, 0);
  EgoScaleCreate(&SparkScale, 0.05f);
  EgoSpinVecInit(&SpinB);
  SpinB.value.y = -0x4000;
  SpinB.velocity[2] = SpinA.velocity[0];
  EgoStdMatCreate(&SparkFrame, &SceneRoot, &NodeOverride, &EgoRootPosition, &SpinB, &SparkScale);
  EgoNdPartCreate(&P2, &SparkFrame, 2);
  Sound(&Sound2, &LaunchFrame, 2);
}

void Impact() {
  EgoBonePosInit({&CasterBonePoint, &SceneRoot, CasterActor(), kBone});
  EgoChrPos2Init({&TargetPoint, &SceneRoot, FirstTarget()});
  TargetPoint.mode = kEgoChrPos2Alt;
  EgoIVecInit(&AimTurn, &SceneRoot);
  EgoLookAngInit({&Aim, &AimTurn, &TargetPoint, &CasterBonePoint});
  Aim.offset[0] = -0x4000;
  Aim.factor[0] = Aim.factor[1] = Aim.factor[2] = 1.0f;
  EgoScaleCreate(&ImpactScale, 0.05f);
  EgoStdMatCreate(&ImpactFrame, &SceneRoot, &EgoRootMatrix, &TargetPoint, &AimTurn, &ImpactScale);
  ImpactFrame.order = 1;
  EgoNdPartCreate(&P1, &ImpactFrame, 1);
  Host::BattleHit(EgoCasterId, -5, 0);
}

void ThrowEnd() {
  EgoNodeDetach(&SparkFrame);
  EgoNdPartRemove(&P2);  // frees a running instance once; an ended one is left as it is
  EgoNodeDetach(&NodeOverride);
  Host::ActorSetPartValue(CasterActor(), 0, 1.0f);
  Host::CharacterSetState(EgoCasterId, 0);
}

void ReturnStart() {
  EgoVecCreate(&ReturnOffset, Vec4{0.05f, 0.0f, 0.003f, 1.0f});
  Host::ActorResetState(CasterActor());
  Override(&ReturnOffset, 1);
  SpinA.value.x = 0xAAAB;
  SpinA.velocity[0] = 0xCCC;
  SpinA.acceleration[0] = -182;
}

void Burst() {
  // Copied again in place: the frame is still linked from the launch.
  EgoNodeDetach(&LaunchFrame);
  EgoFixMatInit({&LaunchFrame, &SceneRoot, &BoneFrame});
  EgoScaleCreate(&BurstScale, 5.0f);
  EgoStdMatCreate(&BurstFrame, &SceneRoot, &LaunchFrame, &EgoRootPosition, &EgoRootRotation, &BurstScale);
  EgoNdPartRemove(&P3);
  EgoNdPartCreate(&P3, &BurstFrame, 4);
  EgoNodeDetach(&NodeOverride);
  Host::ActorSetPartValue(CasterActor(), 0, 1.0f);
  Sound(&Sound1, &BurstFrame, 1);
}

void FindTargets(MainTask&) {
  Targets.cls = &EgoTgtsClass;
  EgoTgtsInit({&Targets, &SceneRoot, static_cast<int32_t>(EgoEffectHandle), 0, 0});
  EgoChrCreate(&CasterChr, &SceneRoot, EgoCasterId);
}

// Program 0 and sound 0 on a frame at the caster's bone 99.
void AtTheBone(MainTask&) {
  EgoVecCreate(&BoneOffset, Vec4{1500.0f, 0.0f, 0.0f, 1.0f});
  EgoScaleCreate(&BoneScale, 0.03f);
  EgoIVecInit(&BoneTurn, &SceneRoot);
  BoneTurn.value = EgoIVec4{0, -0x4000, 0, 0};
  EgoBoneMatInit({&BoneFrame, &SceneRoot, &BoneOffset, &BoneTurn, &BoneScale});
  BoneFrame.actor = CasterActor();
  BoneFrame.bone = kBone;
  EgoNdPartCreate(&P0, &BoneFrame, 0);
  Sound(&Sound0, &BoneFrame, 0);
}

bool Arrived(MainTask&) { return FlightPoint.arrived != 0; }
bool CasterMotionDone(MainTask&) { return Host::CharacterMotionDone(EgoCasterId) != 0; }

// The node comes back by a step a call.
bool Returned(MainTask&) { return !(ReturnOffset.value.x > 0.0f); }
void StepBack(MainTask&) { ReturnOffset.value.x -= kReturnStep; }

// The flight is over: the node comes back under a second override.
void ThrowBack(MainTask&) {
  ThrowEnd();
  ReturnStart();
}

using Then = EgoStepThen;
constexpr EgoStep<MainTask> kMainSteps[] = {
    {.step = 0, .run = FindTargets, .next = 10, .then = Then::SameCall},
    {.step = 10, .run = AtTheBone, .restart = true, .next = 11},
    {.step = 11, .calls = kLaunchCall, .run = [](MainTask&) { Launch(); }, .next = 20},
    {.step = 20, .ready = Arrived, .run = [](MainTask&) { Impact(); }, .restart = true, .next = 21},
    {.step = 21, .ready = CasterMotionDone, .run = ThrowBack, .restart = true, .next = 32, .then = Then::SameCall},
    {.step = 32,
     .ready = Returned,
     .waiting = StepBack,
     .run = [](MainTask&) { Burst(); },
     .next = EgoProgramEnd,
     .then = Then::SameCall},
    {.step = EgoProgramEnd, .calls = kEndCalls, .then = Then::Finish},
};

void Spell0186MainProgram(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main);
}

constexpr EgoStartForm StartForm() {
  EgoStartForm f = ego_member::StartForm(&Resources.package, Resources.table.entry, &Main, &Spell0186MainProgram,
                                         Work.work, 0x100000, 0);
  f.soundBankItem = 2;
  f.clearProgramWords = 1;
  return f;
}
constinit EgoStartForm kStart = StartForm();

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &EgoStandardStart<kStart>, .calc = &EgoLoadGate<EgoGateForm::NoWait>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock));
