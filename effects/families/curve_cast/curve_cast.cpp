// The curve-cast effects' shared nodes and routines.
#include "effects/families/curve_cast/curve_cast.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/ppp_table.h"

// Builds the caster's frame, an orbiting camera, two curves and a set of particle nodes, and steps
// the tasks that play them. CurveStart binds the resources and starts the main and camera tasks;
// CurveMainLate then drives the motion, aim and camera tasks by writing their step fields. A step
// number that a routine does not handle is a resting place, held until another routine writes a
// new step. All nodes and the three tasks here are globals that refer to each other by address, so
// only one run can be live at a time.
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
// Storage for the host's curve records. CurveCurvesBuild passes each buffer with its sizeof, so
// the size given to the host follows the array when it changes.
constinit uint8_t CurveRecordA[0x60] = {};
constinit uint8_t CurveRecordB[0x40] = {};
constinit EgoThCst CurveNodeA = {};
constinit EgoThCst CurveNodeB = {};
// Both line nodes are bound to curve A but keep their own time: CurveAimStep moves this one and
// camera step 402 moves CurveLookNode.
constinit EgoThLine CurvePointNode = {};
constinit EgoThLine CurveLookNode = {};
constinit EgoChr RelatedChrNode = {};

constinit CurveParticle CurveParticles[kCurveParticles] = {};
constinit EgoVec CurveScale[kCurveParticles] = {};
constinit EgoVec Bone290Point = {};
// Arrive overwrites this point with the place the curve point reached; particle 3 and the blur are
// then attached to it.
constinit EgoVec Bone252Point = {};

constinit CurveMotionTask CurveMotion = {};
constinit CurveMainTask CurveMain = {};
constinit CurveCameraTask CurveCamera = {};

namespace {
// Keeps a float's bit pattern in a word table, so F(10.0f) is stored as 0x41200000 and not as the
// integer 10.
constexpr uint32_t F(float f) { return __builtin_bit_cast(uint32_t, f); }
// The curves' direction: the bone matrix's world row 1; no update while paused.
constexpr const EgoClass* kCurveClass = &EgoThCstReleasingClassOf<kEgoThCstRow1>;
}  // namespace

// Colours as words, the rest floats, word 16 a word.
constinit const uint32_t CurveParamsA[20] = {
    0xff808080u,   0xff960000u, 0,       F(500.0f), 0,       0,       0,           F(10.0f), F(3.0f), F(0.4f),
    F(0.5235988f), F(0.15f),    F(0.7f), F(6.4f),   F(0.6f), F(0.6f), 0x005f0001u, 0,        0,       0};
// Same word layout as CurveParamsA. Both tables go through the same class and EgoThCstInit, so a
// word moved in one must move in the other.
constinit const uint32_t CurveParamsB[20] = {
    0xff808080u,   0x80963c64u, 0,       F(300.0f),     0,       0,       0,           F(10.0f), F(4.5f), F(0.6f),
    F(0.6981317f), F(0.15f),    F(0.2f), F(4.2666669f), F(0.8f), F(0.6f), 0x003f7f01u, 0,        0,       0};

// The fallback of the motion and aim programs: an unknown step changes nothing and waits, and
// EgoProgramEnd unlinks the task and reports Ended.
CurveStep CurveOtherStep(EgoTask* item, int32_t step) {
  if (step != EgoProgramEnd) return CurveStep::Stay;
  EgoTaskUnlink(item);
  return CurveStep::Ended;
}

// --- The caster's and the camera's nodes.
void CurveCasterBuild(void (*motionSpawn)(EgoChr* node)) {
  // The character node comes first because the motion hook, the model position and the facing all
  // read it. The frame is made last, from the position and facing nodes filled by then.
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
  // The same offset as LookPointNode's below, in the same caster frame. The eye hangs 40 units off
  // this centre, so turning OrbitRotNode swings the eye around the point looked at.
  OrbitCentreNode.value = Vec4{-10.0f, -18.0f, -0.0f, 1.0f};
  EgoIVecInit(&OrbitRotNode, &CameraRoot);
  OrbitRotNode.value = EgoIVec4{0, -8192, 0, 0};
  EgoStdMatCreate(&OrbitFrameNode, &CameraRoot, &CasterFrameNode, &OrbitCentreNode, &OrbitRotNode, EgoRootMatrix.scale);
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

// Hides everyone but the caster, the targets and three exempt kinds. TargetGroupNode must be
// filled before the call: with a count of 0 the targets would be hidden too.
void CurveHideBystanders() {
  int32_t n = 0;
  const uint8_t* list = static_cast<const uint8_t*>(Host::BattleGetCharacterList(16, &n));
  if (list == nullptr) return;
  // The count is capped at the record array's size, so a larger group cannot make the search below
  // read past it.
  const int32_t targets = TargetGroupNode.count < kEgoGroupExtRecords ? TargetGroupNode.count : kEgoGroupExtRecords;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t character = list[i];
    if (character == EgoCasterId) continue;
    bool target = false;
    for (int32_t k = 0; k < targets && !target; ++k) target = TargetGroupNode.records[k].chr.character == character;
    if (target) continue;
    const int32_t kind = Host::CharacterGetKind(character);
    if (kind == 4202 || kind == 4344 || kind == 4346) continue;
    Host::CharacterSetVisible(character, 0);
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
  // Base plus span gives back the present projection: from 500 to a value of 300, base is 300 and
  // span 200. With the factor at 1 the change starts from the current view.
  camera->valueSpan.w = camera->projection - value;
  camera->valueFactor.w = 1.0f;
  camera->valueMultiplier.w = 0.0f;
  camera->projectionHold = 0;
}

void CurveCamRoll(EgoCam* camera, float radians, int16_t angleWord) {
  // The roll is held both in radians and as an angle word, and nothing is converted here, so the
  // caller must pass the same angle in both forms.
  camera->baseRoll = radians;
  camera->roll = radians;
  camera->turnAngle[kEgoCamRoll] = angleWord;
  camera->turnFraction[kEgoCamRoll] = 0.0f;
}

void CurveCamCurveView(EgoCam* camera, float eyeZ, float projection) {
  CurveOrbitAngles(-12288, 4096, 0);
  CurveSetXyz(OrbitCentreNode.value, 0.0f, -14.0f, 0.0f);
  CurveSetXyz(EyePointNode.offset, 0.0f, 0.0f, eyeZ);
  CurveCamPair(camera, 0.0f);
  CurveCamProjectionTo(camera, projection);
  EgoAngleStoreWith(camera, 0);
}

// Returns true only on the call that leaves step 401 or 411, which lets the caller add its own
// work at that moment; waiting steps return false.
bool CurveCameraShared(CurveCameraTask* t, EgoCam* camera) {
  switch (t->step) {
    case 401:
      camera->lookMode = 0;
      camera->lookKeep = 0.9f;
      t->step = 402;
      return true;
    case 402: {
      // The flag is read before time moves on, so the finishing call still adds its 7.
      const bool done = (CurveLookNode.flags & kEgoThLineDone) != 0;
      CurveLookNode.time += 7.0f;
      if (!done) return false;
      // The curve's value is copied as a fixed point, so its matrix becomes the root; left under
      // the caster's frame, the point would be moved and turned by that frame again.
      LookPointNode.matrix = &EgoRootMatrix;
      Host::VecCopy(&LookPointNode.offset, &CurveLookNode.value);
      camera->lookInput = &LookPointNode;
      t->step = 403;
      return false;
    }
    case 411:
      t->counter = 0;
      t->step = 412;
      return true;
    case 412:
      EyePointNode.offset.z -= 1.0f;
      // An equality test: the counter has to land on 40 exactly, or the eye keeps moving back by 1
      // a call.
      if (t->counter == 40) t->step = 413;
      return false;
    default:
      return false;
  }
}

// --- The curves.
void CurveRelatedBuild() {
  int32_t character = Host::CharacterGetRelated(EgoCasterId);
  // An answer of 0xff is replaced by character 1, so the node is always given a character number.
  if (character == 0xff) character = 1;
  RelatedChrNode.cls = &EgoChrClass;
  EgoChrInit({&RelatedChrNode, &SceneRoot, character, 0});
}

void CurveLineInit(EgoThLine* node) {
  EgoThLineInitWith(node, &ScreenRoot, &CurveNodeA);
  // A run after an earlier one in the same load walks the curve from its start.
  node->time = 0.0f;
}

void CurveCurvesBuild() {
  // Target A hangs on the group's centre, and target B on bone point B and target A. Both curves
  // share target B and bone point A and differ only in their record and parameters.
  EgoThTgtInit(&CurveTargetA, &GroupCentreNode, nullptr);
  EgoThTgtInit(&CurveTargetB, &BonePointB, &CurveTargetA);
  Host::ThCstSetup(CurveRecordA, 1, sizeof(CurveRecordA));
  Host::ThCstSetup(CurveRecordB, 4, sizeof(CurveRecordB));
  CurveNodeA.cls = kCurveClass;
  EgoThCstInit({&CurveNodeA, &ScreenRoot, &CurveTargetB, &BonePointA, CurveRecordA, CurveParamsA, &CasterBone114Node});
  CurveNodeB.cls = kCurveClass;
  EgoThCstInit({&CurveNodeB, &ScreenRoot, &CurveTargetB, &BonePointA, CurveRecordB, CurveParamsB, &CasterBone114Node});
  CurveLineInit(&CurvePointNode);
  CurveLineInit(&CurveLookNode);
}

void CurveAimSetup() {
  CurveTargetA.point.params[0] = 30.0f;
  CurveTargetA.point.params[1] = 1.0f;
  CurveTargetA.point.params[2] = 5.0f;
  CurveTargetB.point.params[0] = 30.0f;
  CurveTargetB.point.params[1] = 1.0f;
  CurveTargetB.point.params[2] = 20.0f;
  // The bits are OR-ed in, so flags already set survive. Curve A gets bits 3 and 4, curve B only
  // bit 4.
  CurveNodeA.curve.hostFlags = static_cast<uint8_t>(CurveNodeA.curve.hostFlags | 0x18);
  CurveNodeB.curve.hostFlags = static_cast<uint8_t>(CurveNodeB.curve.hostFlags | 0x10);
}

void CurveAimSpawn(CurveAimTask* k, EgoTaskProgram program) {
  EgoTaskInsert(&EgoSecondTaskList, k, program, k);
  k->targetA = &CurveTargetA;
  k->targetB = &CurveTargetB;
  k->curveA = &CurveNodeA;
  k->curveB = &CurveNodeB;
  k->point = &CurvePointNode;
  // The counter is not set here: step 12 zeroes it before step 13 reads it. Step 0 makes the first
  // run call CurveAimSetup.
  k->frames = 0;
  k->step = 0;
}

namespace {
// The re-aim bits of steps 10 to 12: bit 0 curve A, bit 1 curve B.
void Reaim(CurveAimTask* t, uint8_t curves) {
  if (curves & 1) t->curveA->flags |= kCurveReaim;
  if (curves & 2) t->curveB->flags |= kCurveReaim;
}
}  // namespace

// Runs in three bursts. Step 0 sets up and rests at 1; steps 10 to 12 re-aim on three calls in a
// row, then 13 waits for a count of 5 and rests at 21; step 30, written by Follow, walks the curve
// point until another step is written.
CurveStep CurveAimStep(CurveAimTask* t, const CurveAimForm& form) {
  switch (t->step) {
    case 0:
      CurveAimSetup();
      t->step = 1;
      return CurveStep::Stay;
    case 10:
    case 11:
      // The index is taken before the step goes up: step 10 uses reaim[0] and step 11 reaim[1]. A
      // value of 3 flags both curves, 2 only curve B.
      Reaim(t, form.reaim[t->step - 10]);
      ++t->step;
      return CurveStep::Stay;
    case 12:
      Reaim(t, form.reaim[2]);
      t->counter = 0;
      t->step = 13;
      return CurveStep::Stay;
    case 13:
      if (t->counter >= 5) t->step = 21;
      return CurveStep::Stay;
    case 30:
    case 31:
      // The camera's look node gains 7 a call on the same curve, so it runs ahead of this point:
      // after 10 calls of each, 70 against 40.
      t->point->time += 4.0f;
      t->step = 31;
      return CurveStep::Stay;
    default:
      return CurveOtherStep(t, t->step);
  }
}

void CurveBonePosition(EgoChr* node, int32_t bone, float* out) {
  Host::ActorGetBonePosition(node->object, bone, nullptr, out);
}

// Takes the nodes down from user to source: the line nodes that read curve A, then the curves,
// then the targets they aim at.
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
void CurveParticleMatrix(int32_t i, EgoVec* position, EgoVec* scale) {
  // Must run before CurveParticleStart for the same slot, which hands this matrix to the part.
  // Position and scale are passed as nodes, which is how Follow can attach a slot to a moving
  // point.
  EgoStdMatCreate(&CurveParticles[i].matrix, &SceneRoot, &EgoRootMatrix, position, &CasterFacingNode, scale);
}

void CurveParticleStart(int32_t i, int32_t program) {
  EgoNdPartCreate(&CurveParticles[i].part, &CurveParticles[i].matrix, program);
}

void CurveParticleRestart(int32_t i, int32_t program) {
  EgoNdPart* n = &CurveParticles[i].part;
  // The old part is freed and taken off its list before the same storage is created again;
  // otherwise a linked node would be overwritten.
  EgoNdPartFree(n);
  EgoNodeDetach(n);
  CurveParticleStart(i, program);
}

void CurveParticleStop(int32_t i) {
  EgoNdPart* n = &CurveParticles[i].part;
  // A part already marked released is left alone, so it is not removed a second time.
  if (n->flags & kEgoPartReleased) return;
  EgoNdPartRemove(n);
}

void CurveBonePoint(EgoVec* node, int32_t bone) {
  EgoVecInit(node, &SceneRoot);
  CurveBonePosition(&CasterChrNode, bone, &node->value.x);
  node->value.w = 1.0f;
}

void CurveFlash(EgoFlash* node, float a, float b, float n) {
  // a and b are the alphas at the start and end of a white flash and n its length in steps; n must
  // not be 0, since the rate is 1 / n.
  node->color = Vec4{255.0f, 255.0f, 255.0f, a};
  node->endColor = Vec4{255.0f, 255.0f, 255.0f, b};
  EgoFlashPass(node, 1.0f / n);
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
  // The result starts at 0, so the motion counts as running unless the call says otherwise.
  EgoChrMotionDoneRecord r = {node, 0};
  EgoChrMotionDone(&r);
  return r.result != 0;
}
}  // namespace

namespace {
// Starts a motion (unless told not to) and moves on.
CurveStep Next(CurveMotionTask* t, bool start, int32_t motion, int32_t next) {
  if (start) EgoChrStartMotion(t->node, motion);
  t->step = next;
  return CurveStep::Stay;
}
}  // namespace

// Each pair of steps waits for one motion to end, starts the next and rests: 10 ends at 21, 30 at
// 41, 50 at 52 and 60 at 62. The main program or its caller moves it on by writing the next step.
CurveStep CurveMotionStep(CurveMotionTask* t, const CurveMotionForm& form) {
  switch (t->step) {
    case 10:
      return Next(t, false, 0, 11);
    case 11:
      return MotionDone(t->node) ? Next(t, true, 185, 21) : CurveStep::Stay;
    case 30:
      return Next(t, true, 186, 31);
    case 31:
      return MotionDone(t->node) ? Next(t, true, 187, 41) : CurveStep::Stay;
    case 50:
      return Next(t, form.motion190, 190, 51);
    case 51:
      // Without motion190 this step never ends by itself; it holds until Follow writes step 60.
      return form.motion190 && MotionDone(t->node) ? Next(t, true, 188, 52) : CurveStep::Stay;
    case 60:
      return Next(t, true, 189, 61);
    case 61:
      // Zeroed on every call of this step, so the count that step 62 sees starts from the end of
      // motion 189.
      if (form.resetAt61) t->counter = 0;
      return MotionDone(t->node) ? Next(t, true, 188, 62) : CurveStep::Stay;
    default:
      return CurveOtherStep(t, t->step);
  }
}

// --- The main program's late steps.
namespace {
void Particle(int32_t i, int32_t program, bool restart) {
  if (restart) {
    CurveParticleRestart(i, program);
  } else {
    CurveParticleStart(i, program);
  }
}

// Starts the flight by setting the motion, aim and camera tasks to their next steps. Particle 2
// and the sound are attached to CurvePointNode, so they travel as aim step 30 adds time to it.
void Follow(const CurveMainForm& f) {
  CurveMotion.step = 60;
  f.curve->step = 30;
  CurveCamera.step = 400;
  CurveScale[2].value.w = 0.045f;
  CurveParticles[2].matrix.position = &CurvePointNode;
  Particle(2, 6, f.restart);
  EgoSeCreateStarted(f.sound5, &EgoRootMatrix, &CurvePointNode, 5);
}

void Arrive(const CurveMainForm& f) {
  CurveParticleStop(2);
  EgoNodeDetach(&CurveParticles[2].matrix);
  CurveScale[2].value.w = 0.28f;
  // The value is copied, not the node shared, because the impact and the blur must stay put while
  // the curve nodes are removed in step 71.
  Host::VecCopy(&Bone252Point.value, &CurvePointNode.value);
  CurveParticles[3].matrix.position = &Bone252Point;
  Particle(3, 0, f.restart);
  EgoSeCreateStarted(f.sound3, &CurveParticles[3].matrix, EgoRootMatrix.position, 3);
}

void Blur(EgdBlur2* b) {
  EgdBlur2Init<kEgdBlur2Pulling>(b, &Bone252Point);
  b->color = Vec4{64.0f, 64.0f, 64.0f, 0.0f};
  b->targetColor = Vec4{128.0f, 128.0f, 128.0f, 64.0f};
  b->scale = 1.0f;
  b->targetScale = 0.9f;
  // The rate is 1/29, so the fade is complete after 29 steps, within the 30 counts that step 63
  // waits.
  EgdBlurFadeStart(b, 0.034482758f, 0.034482758f);
}

void Run(void (*words)()) {
  if (words != nullptr) words();
}
}  // namespace

// Returns true only when step 64 passes on and when step 73 ends the program. The counter is not
// zeroed at each change of step, so several waits are measured from one shared start.
bool CurveMainLate(CurveMainTask* t, const CurveMainForm& f) {
  switch (t->step) {
    case 52:
      // Tested before the subtraction, so the scale can finish up to 0.001 below 0.03.
      if (CurveScale[5].value.w > 0.03f) CurveScale[5].value.w -= 0.001f;
      if (t->counter < 67) return false;
      Follow(f);
      t->step = 53;
      return false;
    case 53:
      if (!(CurvePointNode.flags & kEgoThLineDone)) return false;
      Arrive(f);
      t->counter = 0;
      t->step = 62;
      return false;
    case 62:
      if (t->counter < 8) return false;
      Blur(f.blur);
      t->counter = 0;
      t->step = 63;
      return false;
    case 63:
      if (t->counter < 30) return false;
      CurveFlash(f.flash, 0.0f, 128.0f, 30.0f);
      EgoLerpStart(f.flash, 1.0f / 30.0f);
      t->step = 64;
      return false;
    case 64:
      // Counted from the same zero as step 63's 30, so this is 28 counts after the flash started,
      // not 58.
      if (t->counter < 58) return false;
      Run(f.atStep64);
      t->step = 70;
      return true;
    case 70:
      Run(f.atStep70);
      CurveCamera.step = 700;
      t->counter = 0;
      t->step = 71;
      return false;
    case 71:
      if (t->counter < 1) return false;
      // The blur, particles and curves are dropped while the flash is near full white; step 72
      // then fades it from 128 back to 0.
      EgoNodeDetach(f.blur);
      CurveParticleStop(6);
      CurveParticleStop(3);
      CurveCurvesRemove();
      t->step = 72;
      return false;
    case 72:
      if (t->counter < 2) return false;
      CurveFlash(f.flash, 128.0f, 0.0f, 10.0f);
      EgoLerpStart(f.flash, 1.0f / 10.0f);
      Run(f.atStep72);
      t->step = 73;
      return false;
    case 73:
      // endWait runs from the zero set in step 70, which also serves steps 71 and 72, so a value
      // of 2 or less adds no wait.
      if (t->counter < f.endWait) return false;
      t->step = EgoProgramEnd;
      return true;
    default:
      return false;
  }
}

CurveStep CurveMainEnd(CurveMainTask* t) {
  // The motion task is not unlinked from here: it meets EgoProgramEnd on its next run and unlinks
  // itself in CurveOtherStep.
  CurveMotion.step = EgoProgramEnd;
  CurveCamera.step = EgoProgramEnd;
  EgoChrHandBack(&RelatedChrNode);
  EgoTaskUnlink(t);
  return CurveStep::Ended;
}

// --- Start and end.
void CurveStart(EffectHandle handle, const CurveStartForm& form) {
  EgoEffectSetup(handle);
  // A run after an earlier one in the same load waits for its resources again.
  EgoLoadCount = 0;
  EgoSplitListsInit();
  // The work buffer is split in two: the first 0x100000 bytes go to the program set bound below
  // and particles are taken from there on. The two constants must stay equal or the regions
  // overlap, and the buffer must be larger than that first part.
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
  // The main program starts from 0, but the camera's first step is chosen by the form.
  CurveCamera.step = form.cameraStep;
}

// Gives back the caster and the targets; the related character has its own hand-back in
// CurveMainEnd.
void CurveEnd() {
  EgoChrHandBack(&CasterChrNode);
  // The group's slot 0 is not called by the runtime: the targets are given
  // their placement and facing back and let go of the group's matrices here.
  CurveGroupRelease();
}
