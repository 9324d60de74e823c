// Effect 0597: the first target is moved to the battle field's centre and
// becomes the frame of the effect; the caster, hidden at the start, appears
// in that frame and plays its motions with sparks at two bones, a burst at
// a third and a screen blur centred on it, while the camera cuts and glides
// between points of the same frame and the scene is dimmed and restored.
//
// Two task lists: the camera program in the first (the update routine) and
// the main program in the second (the draw routine), so that in every frame
// the camera program runs first. The main program ends the camera program
// by writing its step word.
#include "effects/families/ego_member.h"
#include "effects/spell_0597/particles.h"
#include "ego/ego.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"

namespace {

constexpr int32_t kCameraFirstStep = 900;
constexpr int32_t kCameraIdle = 905;
constexpr int32_t kSceneQuarterTurn = 0x2370000;
constexpr int32_t kBystanders = 16;
constexpr int32_t kNoCharacter = 255;
constexpr int32_t kSparkProgram = 5;
constexpr int32_t kBurstProgram = 8;
constexpr int32_t kBlurBone = 114;
constexpr int32_t kSparkBones[2] = {252, 290};
constexpr uint32_t kActorModelWordOffset = 0x830;  // the actor's model data

// --- Package: the program set (sparks 5, burst 8), the install item and three sounds.
constexpr auto kPrograms = ego_member::kShapePrograms;
constexpr uint32_t kProgramCount = 9;
constexpr uint16_t kLifetimes[kProgramCount] = {30, 30, 30, 30, 30, 150, 30, 30, 90};
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kProgramCount, kLifetimes)};
constexpr PackageComposition kItems =
    program_set::WithProgramSets(PackageCounts({{2, 5}, {3, 5}, {5, 1}, {6, 3}}), kSets, 1);
constinit auto Programs = FULL_PPP_TABLE(kPrograms);
constinit ResourcePackageImage<PackageSize(kItems)> Package =
    program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 1);
constexpr InfoBlockDesc kInfo = InfoBlockOf(597);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);
constinit EgoWorkBuffer<0x100000> Work = {};

// --- The camera program's task and nodes (under CameraRoot, the dim under BackgroundRoot).
struct CameraTask {
  EgoTask item;
  int32_t step;
  float speed;
  int32_t calls;        // every call
  int32_t stepCounter;  // reset where a step says so
};
constinit CameraTask Camera = {};
constinit EgoChr TargetChr = {};
constinit EgoVec TargetPoint = {};
constinit EgoIVec TargetFacing = {};
constinit EgoStdMat TargetFrame = {};  // the frame of the effect
constinit EgoVec TargetOffset = {};
constinit EgoVec TargetScale = {};
constinit EgoIVec TargetAngles = {};
constinit EgoStdMat TargetPlace = {};  // the target is drawn by it
constinit EgoVec ViewBase = {};
constinit EgoIVec ViewAngles = {};
constinit EgoStdMat ViewFrame = {};
constinit EgoRtPos2 ViewPoint = {};    // the camera's eye follows it
constinit EgoCam ViewCamera = {};

// --- The main program's task and nodes (under SceneRoot, the particles and the blur under ScreenRoot).
struct MainTask {
  EgoTask item;
  int32_t step;
  int32_t calls;
  int32_t stepCounter;
};
constinit MainTask Main = {};
constinit EgoRtPos2 Anchor = {};
constinit EgoVec CasterOffset = {};
constinit EgoIVec CasterAngles = {};
constinit EgoVec CasterScale = {};
constinit EgoStdMat CasterPlace = {};
constinit EgoChr CasterChr = {};
constinit EgoBoneMat BoneFrame = {};
constinit EgoRtPos2 BonePoint = {};
constinit EgoVec SparkScale = {};
constinit EgoVec SparkPoint[2] = {};
constinit EgoStdMat SparkFrame[2] = {};
constinit EgoNdPart Spark[2] = {};
constinit EgoVec BurstScale = {};
constinit EgoStdMat BurstFrame = {};
constinit EgoNdPart Burst = {};
constinit EgoSe Sounds[3] = {};
constinit EgdBlur2 Blur = {};

constexpr EgoSplitForm kFrame = {.gate = EgoGateForm::StateWait, .flags = kEgoDrawRootMatrixFirst};

// --- Helpers.
void EvaluateNow(void* node, void (*evaluate)(EgoEvalContext*)) {
  EgoEvalContext c = {node, 0, EgoFrameStamp, {0, 0}};
  evaluate(&c);
}

// A point of the effect's frame in world space.
Vec4 InFrame(float x, float y, float z) {
  const Vec4 v = {x, y, z, 1.0f};
  Vec4 out = {};
  Host::VecTransform(&out, &TargetFrame.world, &v);
  return out;
}

void Cut(float x, float y, float z, float seconds) {
  const Vec4 p = InFrame(x, y, z);
  EgoLerpStartFrom<&ViewCamera>(&p.x, seconds);
}

// The projection moves to `value` at the camera's next evaluation.
void ProjectionTo(float value) {
  EgoCam& c = ViewCamera;
  c.valueSpan.w = c.projection - value;
  c.valueBase.w = value;
  c.valueFactor.w = 1.0f;
  c.valueMultiplier.w = 0.0f;
  c.projectionHold = 0;
}

void Vec(EgoVec* node, EgoNodeHeader* parent, const Vec4& value) {
  EgoVecInit(node, parent);
  node->value = value;
}
void IVec(EgoIVec* node, EgoNodeHeader* parent, int32_t x, int32_t y, int32_t z) {
  EgoIVecInit(node, parent);
  node->value = EgoIVec4{x, y, z, 0};
}

void* ModelData(void* actor) {
  return *reinterpret_cast<void**>(static_cast<uint8_t*>(actor) + kActorModelWordOffset);
}

// --- The scene build (camera step 900).
void SceneBuild() {
  const int32_t target = EgoTargetIds[0];
  TargetChr.cls = &EgoChrClass;
  EgoChrInit({&TargetChr, &CameraRoot, target, 0});
  Vec4 c = *static_cast<const Vec4*>(Host::BattleGetCenter());
  const int32_t scene = Host::BattleGetSceneId();
  if (scene == kSceneQuarterTurn) {
    c.z -= 135.0f;
  } else if (scene == 0x2350000 || scene == 0x2360000) {
    c.x -= 40.0f;
    c.z += 60.0f;
  } else if (scene == 0x2380000) {
    c.x -= 40.0f;
  }
  if (!(TargetChr.flags & kEgoChrModel)) {
    Host::CharacterSetPosition(target, &c);
    Host::CharacterSetMode(target, 0);
  }
  EvaluateNow(&TargetChr, &EgoChrEvaluate);

  EgoVecInit(&TargetPoint, &CameraRoot);
  EgoModelPositionOf(TargetChr.object, &TargetPoint.value);
  TargetPoint.value.w = 1.0f;
  EgoIVecInit(&TargetFacing, &CameraRoot);
  EgoChrFacingAngle(&TargetChr, &TargetFacing.value.x);
  if (scene == kSceneQuarterTurn) TargetFacing.value.y -= 16384;
  EgoStdMatCreate(&TargetFrame, &CameraRoot, &EgoRootMatrix, &TargetPoint, &TargetFacing, &EgoRootScale);
  EvaluateNow(&TargetFrame, &EgoStdMatEvaluate);

  Vec(&TargetOffset, &CameraRoot, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  EgoVecInit(&TargetScale, &CameraRoot);
  EgoChrGetScale({&TargetChr, &TargetScale.value.x});
  IVec(&TargetAngles, &CameraRoot, 0, 0, 0);
  EgoStdMatCreate(&TargetPlace, &CameraRoot, &TargetFrame, &TargetOffset, &TargetAngles, &TargetScale);
  EgoChrAttachMatrix(&TargetChr, &TargetPlace);
  Host::ActorRefresh(TargetChr.object);
  TargetOffset.value.z = 30.0f;
  Host::CharacterStartMotion(target, 223);
  Host::ActorSetMotionOption(TargetChr.object, 0);

  EgoCamSetup<kEgoCamColumns>({&ViewCamera, &CameraRoot, 700.0f});
  Cut(-2.0f, -20.0f, -70.0f, 0.01f);
  Vec(&ViewBase, &CameraRoot, Vec4{-7.0f, -10.0f, -70.0f, 1.0f});
  IVec(&ViewAngles, &CameraRoot, 0, 0, 0);
  EgoStdMatCreate(&ViewFrame, &CameraRoot, &TargetFrame, &ViewBase, &ViewAngles, &EgoRootScale);
  ViewFrame.order = 2;
  EgoRtPos2Init(&ViewPoint, &CameraRoot, &ViewFrame);
  ViewPoint.offset = Vec4{0.0f, 0.0f, 130.0f, 1.0f};
  ViewCamera.eyeMode = 0;
  ViewCamera.eyeKeep = 0.0f;
  ViewCamera.eyeInput = &ViewPoint;
  constexpr float kZero[3] = {0.0f, 0.0f, 0.0f};
  EgoCamSetKey({&ViewCamera, kZero, kZero, 0});
  ProjectionTo(400.0f);

  if (scene != kSceneQuarterTurn) {
    int32_t count = 0;
    const uint8_t* list = static_cast<const uint8_t*>(Host::BattleGetCharacterList(kBystanders, &count));
    for (int32_t i = 0; list != nullptr && i < count; ++i) {
      const int32_t id = list[i];
      if (id == target || id == EgoCasterId || id == kNoCharacter) continue;
      Host::CharacterSetVisible(id, 0);
    }
  }

  EgoBgValStatic.cls = &EgoBgValClass;
  EgoBgValInit({&EgoBgValStatic, &BackgroundRoot});
  ego_member::SetBackgroundTargets(0.5f);
  EgoBgValFade(1.0f);
}

}  // namespace

void Spell0597CameraProgram(EgoTaskContext*) {
  CameraTask& t = Camera;
  switch (t.step) {
    case kCameraFirstStep:
      SceneBuild();
      t.stepCounter = 0;
      t.step = kCameraFirstStep + 1;
      [[fallthrough]];
    case kCameraFirstStep + 1:
      t.step = kCameraFirstStep + 2;
      [[fallthrough]];
    case kCameraFirstStep + 2:
      // The eye draws in until the cut to the caster's side.
      if (t.stepCounter < 70) {
        ViewPoint.offset.z -= 1.2f;
        break;
      }
      Cut(-12.0f, -25.0f, -70.0f, 0.01f);
      ProjectionTo(800.0f);
      ViewBase.value = Vec4{0.0f, -5.0f, -70.0f, 1.0f};
      ViewAngles.value = EgoIVec4{0, 17408, 0, 0};
      ViewPoint.offset = Vec4{0.0f, 0.0f, 35.0f, 1.0f};
      // A fixed roll of -pi/8: the base -pi/16 and a full third turn of -2048.
      ViewCamera.baseRoll = ViewCamera.roll = -0.19634955f;
      ViewCamera.turnAngle[kEgoCamRoll] = -2048;
      ViewCamera.turnFraction[kEgoCamRoll] = 0.0f;
      t.speed = 0.0f;
      t.stepCounter = 0;
      t.step = kCameraFirstStep + 3;
      break;
    case kCameraFirstStep + 3:
      ViewPoint.offset.z += t.speed;
      t.speed += 0.1f;
      if (t.stepCounter < 20) break;
      Cut(-7.0f, -40.0f, -70.0f, 1.0f);
      t.step = kCameraFirstStep + 4;
      break;
    case kCameraFirstStep + 4:
      // Counted from the start of the previous step.
      if (t.stepCounter < 65) break;
      Cut(-7.0f, -20.0f, -70.0f, 0.4f);
      Blur.targetColor.w = 0.0f;
      EgdBlurFadeStart(&Blur, 0.05f, 1.0f);
      t.step = kCameraIdle;
      break;
    case EgoProgramEnd:
      EgoNodeDetachStatic<&ViewCamera>();
      EgoTaskUnlink(&t.item);
      return;
    default:
      break;
  }
  ++t.calls;
  ++t.stepCounter;
}

namespace {

void Sound(int32_t index, EgoMat* matrix) {
  EgoSe& s = Sounds[index];
  EgoSeCreate(&s, matrix, index);
  EgoSeStartNow(&s);
}

// The caster in the effect's frame, on motion 176, with its bone point and
// a blur of strength 0 (main step 90).
void CasterSetup() {
  Host::ResourceItemInstall(7, 2, Host::ResourceGetItem(EgoPackage, 5, 0));
  const Vec4& a = Anchor.offset;
  Vec(&CasterOffset, &SceneRoot, Vec4{a.x, a.y + 5.0f, a.z + 45.0f, 1.0f});
  IVec(&CasterAngles, &SceneRoot, -6144, 0, 0);
  EgoVecInit(&CasterScale, &SceneRoot);
  EgoStdMatCreate(&CasterPlace, &SceneRoot, &TargetFrame, &CasterOffset, &CasterAngles, &CasterScale);
  CasterChr.cls = &EgoChrClass;
  EgoChrInit({&CasterChr, &SceneRoot, EgoCasterId, 0});
  EgoChrAttachMatrix(&CasterChr, &CasterPlace);
  EgoChrStartMotionFixed<176>(&CasterChr);
  EgoChrGetScale({&CasterChr, &CasterScale.value.x});
  EgoChrShow(&CasterChr);
  void* object = CasterChr.object;
  Host::ActorSetLockState(object, 0);
  Host::ModelSetEnabled(ModelData(object), 0);
  Host::ModelActivate(object);

  EgoBoneMatInit(&BoneFrame);
  BoneFrame.actor = object;
  BoneFrame.bone = kBlurBone;
  EgoRtPos2Init(&BonePoint, &SceneRoot, &BoneFrame);
  BonePoint.offset = Vec4{0.5f, 5.0f, 0.0f, 1.0f};
  Sound(1, &BoneFrame);

  EgdBlur2Init(&Blur);
  EgdBlur2& b = Blur;
  b.flags = kEgdBlur2Active;
  b.color = b.targetColor = Vec4{128.0f, 128.0f, 128.0f, 0.0f};
  b.colorDelta = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  b.colorRate = 1.0f;
  b.colorProgress = 0.0f;
  b.scale = b.targetScale = 1.0f;
  b.scaleRate = 1.0f;
  b.scaleProgress = 0.0f;
  b.scaleDelta = 0.0f;
}

// Program 5 at two bones, placed once where the bones are now (main step 92).
void Sparks() {
  Vec(&SparkScale, &SceneRoot, Vec4{1.0f, 1.0f, 1.0f, 0.05f});
  for (int i = 0; i < 2; ++i) {
    EgoVecInit(&SparkPoint[i], &SceneRoot);
    Host::ActorGetBonePosition(CasterChr.object, kSparkBones[i], nullptr, &SparkPoint[i].value);
    SparkPoint[i].value.w = 1.0f;
    EgoStdMatCreate(&SparkFrame[i], &SceneRoot, &EgoRootMatrix, &SparkPoint[i], &EgoRootRotation, &SparkScale);
    SparkFrame[i].order = 1;
    EgoNdPartCreate(&Spark[i], &SparkFrame[i], kSparkProgram);
  }
}

// The blur grows linearly to strength 80 over 45 frames about the bone
// point; its zoom goes to 1 / 0.95 at once (main step 93).
void BlurRamp() {
  EgdBlur2& b = Blur;
  b.targetColor.w = 80.0f;
  for (int i = 0; i < 4; ++i) (&b.colorDelta.x)[i] = (&b.targetColor.x)[i] - (&b.color.x)[i];
  b.colorProgress = 0.0f;
  b.colorRate = 0.0222222f;
  b.scale = 1.0f;
  b.targetScale = 0.95f;
  b.scaleDelta = -0.05f;
  b.scaleRate = 1.0f;
  b.scaleProgress = 0.0f;
  b.centre = &BonePoint;
  b.flags = kEgdBlur2Active;
}

// A character node hands back what the effect changed: back home, out of
// the tree, its matrix detached.
void GiveBack(EgoChr* node) {
  Vec4 home = {};
  EgoChrGetRecord(node, &home.x);
  EgoChrSetRecord(node, &home.x);
  EgoChrHandBack(node);
}

void Cleanup() {
  EgoNodeDetach(&Blur);
  if (!(Burst.flags & kEgoPartReleased)) EgoNdPartRemove(&Burst);
  GiveBack(&TargetChr);
  GiveBack(&CasterChr);
}

}  // namespace

void Spell0597MainProgram(EgoTaskContext*) {
  MainTask& m = Main;
  switch (m.step) {
    case 0:
      EgoRtPos2Init(&Anchor, &SceneRoot, &TargetFrame);
      Anchor.offset = Vec4{0.0f, -50.0f, 70.0f, 1.0f};
      m.stepCounter = 0;
      m.step = 1;
      break;
    case 1:
      if (m.stepCounter >= 2) m.step = 90;
      break;
    case 90:
      CasterSetup();
      m.step = 91;
      break;
    case 91:
      CasterOffset.value = Vec4{-10.0f, 0.0f, -60.0f, 1.0f};
      CasterAngles.value.x = 0;
      Host::CharacterStartMotion(EgoCasterId, 179);
      Host::ActorSetMotionOption(CasterChr.object, 0);
      m.stepCounter = 0;
      m.step = 92;
      break;
    case 92:
      if (m.stepCounter < 32) break;
      Sparks();
      m.stepCounter = 0;
      m.step = 93;
      break;
    case 93:
      if (m.stepCounter < 50) break;
      BlurRamp();
      m.step = 94;
      break;
    case 94:
      if (m.stepCounter < 53) break;
      Vec(&BurstScale, &SceneRoot, Vec4{1.0f, 1.0f, 1.0f, 0.1225f});
      EgoStdMatCreate(&BurstFrame, &SceneRoot, &EgoRootMatrix, &BonePoint, &EgoRootRotation, &BurstScale);
      BonePoint.offset.y = 2.5f;
      Sound(2, &BurstFrame);
      m.step = 95;
      break;
    case 95:
      if (m.stepCounter < 60) break;
      EgoNdPartCreate(&Burst, &BurstFrame, kBurstProgram);
      Sound(0, &BurstFrame);
      m.step = 96;
      break;
    case 96:
      if (m.stepCounter < 100) break;
      ego_member::SetBackgroundTargets(1.0f);
      EgoBgValStart({&EgoBgValStatic, 0, 0.05f, 1.0f});
      m.step = 97;
      break;
    case 97:
      if (m.stepCounter < 125) break;
      m.step = EgoProgramEnd;
      [[fallthrough]];
    case EgoProgramEnd:
      m.step = EgoProgramEnd + 1;
      [[fallthrough]];
    case EgoProgramEnd + 1:
      Camera.step = EgoProgramEnd;
      m.step = EgoProgramEnd + 2;
      break;
    case EgoProgramEnd + 2:
      Cleanup();
      EgoTaskUnlink(&m.item);
      return;
    default:
      break;
  }
  ++m.calls;
  ++m.stepCounter;
}

int Spell0597Start(EffectHandle handle) {
  EgoStartForm f = ego_member::StartForm(&Package, Programs.entry, nullptr, nullptr, Work.work, 0x100000, 0);
  f.loadLast = 9;
  f.soundBankItem = 2;
  EgoStartResources(handle, f);
  EgoTaskListInit(&EgoSecondTaskList);
  EgoRootInit(&CameraRoot, 1);
  EgoRootInit(&BackgroundRoot, 0);
  // Hidden until the main program shows it.
  Host::CharacterSetEffectFlag(EgoCasterId, 1);
  Host::CharacterSetVisible(EgoCasterId, 0);
  EgoTaskInsert(&EgoSecondTaskList, &Main.item, &Spell0597MainProgram, &Main);
  Main.step = 0;
  Main.calls = Main.stepCounter = 0;
  EgoTaskInsert(&EgoFirstTaskList, &Camera.item, &Spell0597CameraProgram, &Camera);
  Camera.step = kCameraFirstStep;
  Camera.calls = Camera.stepCounter = 0;
  Spell0597ParticlesReset();
  return 0;
}

int Spell0597End() {
  Host::ActorSetLevel(Host::CharacterGetActor(EgoCasterId), 0);
  return 0;
}

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G6,
                                      {.start = &Spell0597Start, .end = &Spell0597End,
                                       .calc = &EgoUpdateRoutine<kFrame>, .draw = &EgoDrawRoutine<kFrame>},
                                      &InfoBlock));
