// The curve-cast effects' shared nodes and routines.
#include "effects/families/curve_cast/curve_cast.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/ppp_table.h"

constinit EgoChr CasterChrNode = {};
constinit EgoVec CasterModelPosNode = {};
constinit EgoIVec CasterFacingNode = {};
constinit EgoStdMat CasterFrameNode = {};
constinit EgoTgtsExt TargetGroupNode = {};
constinit EgoVec OrbitCentreNode = {};
constinit EgoIVec OrbitRotNode = {};
constinit EgoStdMat OrbitFrameNode = {};
constinit EgoRtPos2 LookPointNode = {};
constinit EgoRtPos2 EyePointNode = {};

constinit EgoGrpPos GroupCentreNode = {};
constinit EgoBoneMat CasterBone114Node = {};
constinit EgoRtPos2 BonePointA = {};
constinit EgoRtPos2 BonePointB = {};
constinit EgoThTgt CurveTargetA = {};
constinit EgoThTgt CurveTargetB = {};
constinit uint8_t CurveRecordA[0x60] = {};
constinit uint8_t CurveRecordB[0x40] = {};
constinit EgoThCst CurveNodeA = {};
constinit EgoThCst CurveNodeB = {};
constinit EgoThLine CurvePointNode = {};
constinit EgoThLine CurveLookNode = {};
constinit EgoChr RelatedChrNode = {};

constinit CurveParticle CurveParticles[kCurveParticles] = {};
constinit EgoVec CurveScale[kCurveParticles] = {};
constinit EgoVec Bone290Point = {};
constinit EgoVec Bone252Point = {};

constinit CurveMotionTask CurveMotion = {};
constinit CurveMainTask CurveMain = {};
constinit CurveCameraTask CurveCamera = {};

namespace {
constexpr uint32_t F(float f) { return __builtin_bit_cast(uint32_t, f); }
// The curves' direction: the bone matrix's world row 1; no update while paused.
constexpr const EgoClass* kCurveClass = &EgoThCstReleasingClassOf<kEgoThCstRow1>;
}  // namespace

// Colours as words, the rest floats, word 16 a word.
constinit const uint32_t CurveParamsA[20] = {
    0xff808080u, 0xff960000u, 0,        F(500.0f),   0,         0,       0,       F(10.0f), F(3.0f), F(0.4f),
    F(0.5235988f), F(0.15f),  F(0.7f),  F(6.4f),     F(0.6f),   F(0.6f), 0x005f0001u, 0,      0,       0};
constinit const uint32_t CurveParamsB[20] = {
    0xff808080u, 0x80963c64u, 0,        F(300.0f),   0,         0,       0,       F(10.0f), F(4.5f), F(0.6f),
    F(0.6981317f), F(0.15f),  F(0.2f),  F(4.2666669f), F(0.8f), F(0.6f), 0x003f7f01u, 0,      0,       0};

void CurveTaskUnlink(EgoTask* item) {
  EgoEvalContext c = {item, 0, 0, {0, 0}};
  EgoListUnlink(&c);
}

// --- The caster's and the camera's nodes.
void CurveCasterBuild(void (*motionSpawn)(EgoChr* node)) {
  EgoChrCreate(&CasterChrNode, &CameraRoot, EgoCasterId);
  motionSpawn(&CasterChrNode);
  EgoVecInit(&CasterModelPosNode, &CameraRoot);
  EgoModelPosition(&CasterChrNode, &CasterModelPosNode.value);
  CasterModelPosNode.value.w = 1.0f;
  EgoIVecInit(&CasterFacingNode, &CameraRoot);
  CasterFacingNode.value = EgoIVec4{0, 0, 0, 0};
  EgoChrFacingAngle(&CasterChrNode, &CasterFacingNode.value.x);
  EgoStdMatCreate(&CasterFrameNode, &CameraRoot, &EgoRootMatrix, &CasterModelPosNode, &CasterFacingNode,
                  EgoRootMatrix.scale);
}

void CurveOrbitBuild(EgoCam* camera, float projection) {
  EgoVecInit(&OrbitCentreNode, &CameraRoot);
  OrbitCentreNode.value = Vec4{-10.0f, -18.0f, -0.0f, 1.0f};
  EgoIVecInit(&OrbitRotNode, &CameraRoot);
  OrbitRotNode.value = EgoIVec4{0, -8192, 0, 0};
  EgoStdMatCreate(&OrbitFrameNode, &CameraRoot, &CasterFrameNode, &OrbitCentreNode, &OrbitRotNode,
                  EgoRootMatrix.scale);
  EgoRtPos2Init(&LookPointNode, &CameraRoot, &CasterFrameNode);
  LookPointNode.offset = Vec4{-10.0f, -18.0f, -0.0f, 1.0f};
  EgoRtPos2Init(&EyePointNode, &CameraRoot, &OrbitFrameNode);
  EyePointNode.offset = Vec4{0.0f, 0.0f, -40.0f, 1.0f};
  EgoCamSetup<kEgoCamRows>({camera, &CameraRoot, projection});
  camera->eyeMode = 0;
  camera->eyeKeep = 0.0f;
  camera->lookInput = &LookPointNode;
  camera->eyeInput = &EyePointNode;
}

void Spell0155CharacterHide(int32_t character) { Host::CharacterSetVisible(character, 0); }

void CurveHideBystanders() {
  int32_t n = 0;
  const uint8_t* list = static_cast<const uint8_t*>(Host::BattleGetCharacterList(16, &n));
  if (list == nullptr) return;
  const int32_t targets = TargetGroupNode.count < kEgoGroupExtRecords ? TargetGroupNode.count : kEgoGroupExtRecords;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t character = list[i];
    if (character == EgoCasterId) continue;
    bool target = false;
    for (int32_t k = 0; k < targets && !target; ++k) target = TargetGroupNode.records[k].chr.character == character;
    if (target) continue;
    const int32_t kind = Host::CharacterGetKind(character);
    if (kind == 4202 || kind == 4344 || kind == 4346) continue;
    Spell0155CharacterHide(character);
  }
}

void CurveGroupRelease() { EgoTgtsGroupRelease(&TargetGroupNode); }

// --- Camera fields.
void CurveCamPair(EgoCam* camera, float v) {
  camera->values.x = camera->valueBase.x = 0.0f;
  camera->values.y = camera->valueBase.y = v;
  camera->values.z = camera->valueBase.z = 0.0f;
}

void CurveCamProjectionTo(EgoCam* camera, float value) {
  camera->valueBase.w = value;
  camera->valueSpan.w = camera->projection - value;
  camera->valueFactor.w = 1.0f;
  camera->valueMultiplier.w = 0.0f;
  camera->projectionHold = 0;
}

void CurveCamRoll(EgoCam* camera, float radians, int16_t angleWord) {
  camera->baseRoll = radians;
  camera->roll = radians;
  camera->turnAngle[kEgoCamRoll] = angleWord;
  camera->turnFraction[kEgoCamRoll] = 0.0f;
}

void CurveCamFollowStart(EgoCam* camera) {
  camera->lookMode = 0;
  camera->lookKeep = 0.9f;
}

bool CurveCamFollowStep(EgoCam* camera) {
  const bool done = (CurveLookNode.flags & kEgoThLineDone) != 0;
  CurveLookNode.time += 7.0f;
  if (!done) return false;
  LookPointNode.matrix = &EgoRootMatrix;
  Host::VecCopy(&LookPointNode.offset, &CurveLookNode.value);
  camera->lookInput = &LookPointNode;
  return true;
}

// --- The curves.
void CurveRelatedBuild() {
  int32_t character = Host::CharacterGetRelated(EgoCasterId);
  if (character == 0xff) character = 1;
  RelatedChrNode.cls = &EgoChrClass;
  EgoChrInit({&RelatedChrNode, &SceneRoot, character, 0});
}

void EgoThLineInit(EgoThLine* node) {
  EgoThLineInitWith(node, &ScreenRoot, &CurveNodeA);
  // A run after an earlier one in the same load walks the curve from its start.
  node->time = 0.0f;
}

void CurveCurvesBuild() {
  EgoThTgtInit(&CurveTargetA, &GroupCentreNode, nullptr);
  EgoThTgtInit(&CurveTargetB, &BonePointB, &CurveTargetA);
  Host::ThCstSetup(CurveRecordA, 1, sizeof(CurveRecordA));
  Host::ThCstSetup(CurveRecordB, 4, sizeof(CurveRecordB));
  CurveNodeA.cls = kCurveClass;
  EgoThCstInit({&CurveNodeA, &ScreenRoot, &CurveTargetB, &BonePointA, CurveRecordA, CurveParamsA, &CasterBone114Node});
  CurveNodeB.cls = kCurveClass;
  EgoThCstInit({&CurveNodeB, &ScreenRoot, &CurveTargetB, &BonePointA, CurveRecordB, CurveParamsB, &CasterBone114Node});
  EgoThLineInit(&CurvePointNode);
  EgoThLineInit(&CurveLookNode);
}

void CurveAimSetup() {
  CurveTargetA.point.params[0] = 30.0f;
  CurveTargetA.point.params[1] = 1.0f;
  CurveTargetA.point.params[2] = 5.0f;
  CurveTargetB.point.params[0] = 30.0f;
  CurveTargetB.point.params[1] = 1.0f;
  CurveTargetB.point.params[2] = 20.0f;
  CurveNodeA.curve.hostFlags = static_cast<uint8_t>(CurveNodeA.curve.hostFlags | 0x18);
  CurveNodeB.curve.hostFlags = static_cast<uint8_t>(CurveNodeB.curve.hostFlags | 0x10);
}

void EgoChrBonePosition(EgoChr* node, int32_t bone, float* out) {
  Host::ActorGetBonePosition(node->object, bone, nullptr, out);
}

void CurveCurvesRemove() {
  EgoNodeDetach(&CurvePointNode);
  EgoNodeDetach(&CurveLookNode);
  EgoNodeDetach(&CurveNodeA);
  EgoThCstFree(&CurveNodeA);
  EgoNodeDetach(&CurveNodeB);
  EgoThCstFree(&CurveNodeB);
  EgoNodeDetach(&CurveTargetA);
  EgoNodeDetach(&CurveTargetB);
}

// --- Particle nodes.
void CurveVec(EgoVec* node, const Vec4& value) {
  EgoVecInit(node, &SceneRoot);
  node->value = value;
}

void CurveParticleMatrix(int32_t i, EgoVec* position, EgoVec* scale) {
  EgoStdMatCreate(&CurveParticles[i].matrix, &SceneRoot, &EgoRootMatrix, position, &CasterFacingNode, scale);
}

void CurveParticleStart(int32_t i, int32_t program) {
  EgoNdPartCreate(&CurveParticles[i].part, &CurveParticles[i].matrix, program);
}

void CurveParticleRestart(int32_t i, int32_t program) {
  EgoNdPart* n = &CurveParticles[i].part;
  EgoNdPartFree(n);
  if (n->parent != nullptr) EgoNodeDetach(n);
  CurveParticleStart(i, program);
}

void CurveParticleStop(int32_t i) {
  EgoNdPart* n = &CurveParticles[i].part;
  if (n->flags & kEgoPartReleased) return;
  EgoNdPartRemove(n);
}

void CurveBonePoint(EgoVec* node, int32_t bone) {
  EgoVecInit(node, &SceneRoot);
  EgoChrBonePosition(&CasterChrNode, bone, &node->value.x);
  node->value.w = 1.0f;
}

void CurveSound(EgoSe* node, EgoMat* matrix, EgoVec* vector, int32_t index) {
  EgoSeCreate(node, matrix, vector, index);
  node->flags |= kEgoSeStartPending;
  node->delay = 0;
}

void CurveFlash(EgoFlash* node, float a, float b, float n) {
  node->color = Vec4{255.0f, 255.0f, 255.0f, a};
  node->endColor = Vec4{255.0f, 255.0f, 255.0f, b};
  Host::VecSub(&node->delta, &node->endColor, &node->color);
  node->passCount = 1;
  node->rate = 1.0f / n;
  node->progress = 0.0f;
}

// --- The motion program.
void CurveMotionSpawnWith(EgoChr* node, EgoTaskProgram program, const CurveMotionForm& form) {
  EgoTaskInsert(&EgoSecondTaskList, &CurveMotion, program, &CurveMotion);
  CurveMotion.node = node;
  CurveMotion.frames = 0;
  CurveMotion.step = 0;
  if (form.start188) EgoChrStartMotion(node, 188);
}

namespace {
bool MotionDone(EgoChr* node) {
  EgoChrMotionDoneRecord r = {node, 0};
  EgoChrMotionDone(&r);
  return r.result != 0;
}
}  // namespace

void CurveMotionProgramWith(EgoTaskContext* c, const CurveMotionForm& form) {
  CurveMotionTask* t = static_cast<CurveMotionTask*>(c->data);
  EgoChr* node = t->node;
  switch (t->step) {
    case 10: t->step = 11; break;
    case 11:
      if (!MotionDone(node)) break;
      EgoChrStartMotion(node, 185);
      t->step = 21;
      break;
    case 30:
      EgoChrStartMotion(node, 186);
      t->step = 31;
      break;
    case 31:
      if (!MotionDone(node)) break;
      EgoChrStartMotion(node, 187);
      t->step = 41;
      break;
    case 50:
      if (form.motion190) EgoChrStartMotion(node, 190);
      t->step = 51;
      break;
    case 51:
      if (!form.motion190 || !MotionDone(node)) break;
      EgoChrStartMotion(node, 188);
      t->step = 52;
      break;
    case 60:
      EgoChrStartMotion(node, 189);
      t->step = 61;
      break;
    case 61:
      if (form.resetAt61) t->counter = 0;
      if (!MotionDone(node)) break;
      EgoChrStartMotion(node, 188);
      t->step = 62;
      break;
    case EgoProgramEnd: CurveTaskUnlink(t); return;
    default: break;
  }
  CurveTick(t);
}

// --- Main program steps both share.
namespace {
void Particle(int32_t i, int32_t program, bool restart) {
  if (restart) {
    CurveParticleRestart(i, program);
  } else {
    CurveParticleStart(i, program);
  }
}
}  // namespace

void CurveMainFollow(CurveAimTask* curve, EgoSe* sound5, bool restart) {
  CurveMotion.step = 60;
  curve->step = 30;
  CurveCamera.step = 400;
  CurveScale[2].value.w = 0.045f;
  CurveParticles[2].matrix.position = &CurvePointNode;
  Particle(2, 6, restart);
  CurveSound(sound5, &EgoRootMatrix, &CurvePointNode, 5);
}

void CurveMainArrive(EgoSe* sound3, bool restart) {
  CurveParticleStop(2);
  EgoNodeDetach(&CurveParticles[2].matrix);
  CurveScale[2].value.w = 0.28f;
  Host::VecCopy(&Bone252Point.value, &CurvePointNode.value);
  CurveParticles[3].matrix.position = &Bone252Point;
  Particle(3, 0, restart);
  CurveSound(sound3, &CurveParticles[3].matrix, EgoRootMatrix.position, 3);
}

void CurveMainBlur(EgdBlur2* b) {
  EgdBlur2Init<kEgdBlur2Pulling>(b, &Bone252Point);
  b->color = Vec4{64.0f, 64.0f, 64.0f, 0.0f};
  b->targetColor = Vec4{128.0f, 128.0f, 128.0f, 64.0f};
  b->scale = 1.0f;
  b->targetScale = 0.9f;
  EgdBlurFadeStart(b, 0.034482758f, 0.034482758f);
}

void CurveMainClear(EgdBlur2* blur) {
  EgoNodeDetach(blur);
  CurveParticleStop(6);
  CurveParticleStop(3);
  CurveCurvesRemove();
}

// --- Start and end.
void CurveStart(EffectHandle handle, const CurveStartForm& form) {
  EgoEffectSetup(handle);
  // A run after an earlier one in the same load waits for its resources again.
  EgoLoadCount = 0;
  EgoTaskListInit(&EgoFirstTaskList);
  EgoTaskListInit(&EgoSecondTaskList);
  EgoRootInit(&SceneRoot, 1);
  EgoRootInit(&CameraRoot, 1);
  EgoRootInit(&ScreenRoot, 0);
  EgoRootInit(&BackgroundRoot, 0);
  ParticleCursorBase = form.workBuffer + 0x100000;
  ParticleCursor = ParticleCursorBase;
  EgoPackage = form.package;
  Host::ResourcePackagePrepare(form.package);
  EgoProgramSet = PppBindProgramSet(form.package, 0, form.table, &EgoPppManager, form.workBuffer, 0x100000);
  Host::ResourceLoadRange(form.package, 0, 1000, 2);
  Host::ResourceRegisterRange(form.package, 0, 1000, 2);
  EgoTaskInsert(&EgoSecondTaskList, &CurveMain, form.mainProgram, &CurveMain);
  CurveMain.frames = 0;
  CurveMain.step = 0;
  EgoTaskInsert(&EgoFirstTaskList, &CurveCamera, form.cameraProgram, &CurveCamera);
  CurveCamera.frames = 0;
  CurveCamera.step = form.cameraStep;
}

void CurveEnd() {
  if (CasterChrNode.parent != nullptr) EgoNodeDetach(&CasterChrNode);
  EgoChrRelease(&CasterChrNode);
  // The group's slot 0 is not called by the runtime: the targets are given
  // their placement and facing back and let go of the group's matrices here.
  CurveGroupRelease();
}
