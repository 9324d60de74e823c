// Effect 0601: the caster drawn four times its size over its home, model A
// rising from below and carried at the caster's bone, the first target held
// in the caster's frame and shown again while a screen capture films it a
// second time; the free-model stage's nodes, start, end and camera shots,
// with a camera opening and a timeline of its own.
#include "effects/families/ego_member.h"
#include "effects/families/free_model_stage/members.h"
#include "frame/host_table.h"

namespace {

constexpr int32_t kSceneNearEye = 0x2050000;
constexpr int32_t kHiddenList = 11;
constexpr int32_t kParticleProgram = 2;

FreeModelCameraBlock& B() { return FreeModelCamera; }
FreeModelMainBlock& M() { return FreeModelMain; }
EgoStdMat* ParticleFrame() { return &M().MainPartMatNode; }

// --- The camera program's own steps.

// The target shown: a free model by its actor, a character by the host.
void Spell0601TargetShow() { EgoChrShow(&TargetChrNode); }

// The capture task spawned, its pivot frame in the target's hold.
void Spell0601CaptureSetup(ScreenCaptureRecord* record) { ScreenCaptureSetup(record, &SceneRoot, &TargetMatNode); }

// The blurs: the screen blur on, the point blur about the caster's bone, off.
void Blurs(const FreeModelShots&) {
  EgdBlurInit(&B().CameraBlurNode);
  B().CameraBlurNode.alpha = 48;
  B().CameraBlurNode.zoom = 1.0f;
  EgdBlur2Init<kEgdBlur2Standing>(&ScreenBlur2Node, &CasterBoneNode);
  ShotNext();
}

// The caster hidden for its copy, the camera object over the caster's home,
// the screen dimmed and the bystanders of list 11 hidden.
void Opening(const FreeModelShots& s) {
  FreeModelCameraBlock& b = B();
  Host::CharacterSetMotionSpeed(EgoCasterId, 256);
  Host::ResourceItemInstall(7, 2, Host::ResourceGetItem(FreeModelSoundPackage, 5, 0));
  Host::CharacterSetEffectFlag(EgoCasterId, 1);
  Host::CharacterSetVisible(EgoCasterId, 0);
  Host::CharacterSetDrawParam(EgoCasterId, 0);
  if (FreeModelHasTarget()) EgoChrAttachMatrix(&TargetChrNode, &TargetMatNode);
  EgoVecInit(&b.EyeOffsetNode, &CameraRoot);
  b.EyeOffsetNode.value = Vec4{30.0f, 0.0f, 0.0f, 1.0f};
  EgoVecInit(&b.AimOffsetNode, &CameraRoot);
  b.AimOffsetNode.value = Vec4{0.0f, 30.0f, 0.0f, 1.0f};
  const CameraBuildForm build = {.parent = &CameraRoot, .lookFrame = &ModelAMatNode, .setup = s.camera};
  FreeModelCameraBuildWith(build, &FreeModelCameraObject, &b.AimOffsetNode, &b.EyeOffsetNode);
  FreeModelCameraObject.ease = 1.0f;
  ShotProjection(900.0f);
  BackgroundValueNode.cls = &EgoBgValClass;
  EgoBgValInit({&BackgroundValueNode, &BackgroundRoot});
  ShotBackgroundTargets(Vec4{0.5f, 0.5f, 0.5f, 0.0f}, Vec4{0.5f, 0.5f, 0.5f, 0.5f});
  BackgroundValueRestart(0, 1.0f);
  EgoStdMatCreate(&b.PivotMatNode, &CameraRoot, &HomeMatNode, &EgoRootPosition, &CasterAngleNode, &EgoRootScale);
  ShotFrames(&b.PivotMatNode, &FacingMatNode);
  const float* yz = Host::BattleGetSceneId() == s.pivotScene ? s.pivotNearEye : s.pivotEye;
  ShotEye(30.0f, yz[0], yz[1]);
  int32_t count = 0;
  const uint8_t* list = static_cast<const uint8_t*>(Host::BattleGetCharacterList(kHiddenList, &count));
  for (int32_t i = 0; list != nullptr && i < count; ++i) Host::CharacterSetVisible(list[i], 0);
  ShotNext();
  Blurs(s);
}

// Two seconds on the caster's bone, then the target back and filmed.
void TargetShot(const FreeModelShots&) {
  if (B().seconds < 2.0f) return;
  if (FreeModelHasTarget()) {
    Spell0601TargetShow();
    Host::CharacterStartMotion(EgoTargetIds[0], 184);
  }
  Spell0601CaptureSetup(&B().capture);
  ShotNext();
}

constexpr FreeModelShotRow kOwnShots[] = {{60, &Opening}, {61, &Blurs}, {71, &TargetShot}};
constexpr FreeModelShots kShots = {
    .openingAim = {},
    .openingEye = {},
    .openingMotion = false,
    .pivotScene = kSceneNearEye,
    .pivotNearEye = {-90.0f, -70.0f},
    .pivotEye = {-70.0f, -200.0f},
    .captureShot = true,
    .orbitResetScene = 0,
    .camera = kEgoCamMatControlAcquire,
    .ownShots = kOwnShots,
    .ownShotCount = 3,
};

// --- The main program's steps.

bool Begin(const FreeModelTimeline&) { return MainRunOn(54); }

// Model A made under the caster's home; the caster drawn by its body frame
// at four times its size, on motion 201.
bool ModelAndCaster(const FreeModelTimeline&) {
  FreeModelMainBlock& m = M();
  ModelACreate();
  TargetPosNode.value.x = 100.0f, TargetPosNode.value.y = 0.0f, TargetPosNode.value.z = -50.0f;
  EgoAddVecInit(&m.ModelAVelocityNode, &ModelAOffsetNode);
  m.ModelAVelocityNode.value = Vec4{0.0f, 3.0f, 0.0f, 0.0f};
  Host::CharacterSetVisible(EgoCasterId, 1);
  Host::ActorStartMotionInSet(CasterActor, 1, 201);
  Host::ActorSetMotionOption(CasterActor, 0);
  Host::ActorAttachMatrix(CasterActor, &CasterMatNode.local);
  CasterScaleNode.value.w *= 4.0f;
  m.secondsB = 0.0f;
  m.frameCounter = 0;
  return MainRunOn(55);
}

// Particle program 2 just below the caster's home.
bool Particle(const FreeModelTimeline&) {
  FreeModelMainBlock& m = M();
  Vec4 at = HomePosition;
  at.y -= 3.5f;
  EgoVecCreate(&m.MainPartPosNode, at);
  EgoVecCreate(&m.MainPartScaleNode, Vec4{1.0f, 1.0f, 1.0f, 0.35f});
  StageMat(&m.MainPartMatNode, &m.MainPartPosNode, &EgoRootRotation, &m.MainPartScaleNode, &EgoRootMatrix, 0);
  EgoNdPartCreate(&m.MainPartNode, &m.MainPartMatNode, kParticleProgram);
  return MainRunOn(56);
}

// Model A carried at the caster's bone, on motion 177; sounds 0 and 1.
bool OnTheBone(const FreeModelTimeline&) {
  FreeModelMainBlock& m = M();
  ModelAOnTheBone();
  Host::ActorStartMotionInSet(ModelA, 1, 177);
  Host::ActorSetMotionOption(ModelA, 0);
  m.frameCounter = 0;
  FreeModelSound(0, ParticleFrame());
  FreeModelSound(1, ParticleFrame());
  Host::ResourceLoadRange(FreeModelPackage, 12, 12, 2);
  m.secondsB = 0.0f;
  return MainRunOn(57);
}

// The caster's motion 200, sound 2 and the last shot.
bool CasterMotion(const FreeModelTimeline&) {
  FreeModelMainBlock& m = M();
  if (m.frameCounter < 178) return false;
  CameraProgramStep = 110;
  ModelStartMotion(CasterActor, 200);
  ModelCommand(CasterActor);
  FreeModelSound(2, ParticleFrame());
  m.frameCounter = 0;
  return MainThen(80);
}

bool Closing(const FreeModelTimeline&) {
  if (M().frameCounter <= 125) return false;
  return MainRunOn(EgoProgramEnd);
}

// Both programs end; the target's node hands back what it changed.
bool Release(const FreeModelTimeline&) {
  CameraProgramStep = EgoProgramEnd;
  Host::ActorResetMotion(CasterActor);
  if (FreeModelHasTarget()) EgoChrHandBack(&TargetChrNode);
  EgoTaskUnlink(&M().item);
  return false;
}

// Steps 57 (the bone shot), 58 (model A leaves) and 70 (the caster made
// active) are the stage's.
constexpr FreeModelStepRow kOwnSteps[] = {
    {0, &Begin},  {54, &ModelAndCaster}, {55, &Particle}, {56, &OnTheBone}, {71, &CasterMotion},
    {80, &Closing}, {EgoProgramEnd, &Release},
};
constexpr FreeModelTimeline kTimeline = {
    .homeRefresh = false,
    .orbitShotFrame = -1,
    .hiddenList = kHiddenList,
    .hiddenSpareCasterAndTarget = false,
    .liftScene = 0,
    .hideThroughChr = false,
    .ownSteps = kOwnSteps,
    .ownStepCount = 7,
};

// Sounds 1 and 2 in the two banks, the target's node made at the start, the
// camera program from step 60, no model B pair.
constexpr FreeModelStartForm kStart = {.soundBanks = {1, 2}, .modelB = false, .targetNode = true, .cameraStep = 60};

}  // namespace

void Spell0601CameraProgram(EgoTaskContext* c) { FreeModelCameraProgram(c, kShots); }
void Spell0601MainProgram(EgoTaskContext* c) { FreeModelMainProgram(c, kTimeline); }

FREE_MODEL_STAGE_RESOURCES(601, 3);
FREE_MODEL_STAGE_MEMBER_WITH(&Spell0601CameraProgram, &Spell0601MainProgram, &kStart);
