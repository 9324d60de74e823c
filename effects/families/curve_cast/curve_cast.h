// The curve-cast effects (0155 and 0613): the caster plays a chain of
// motions, two curves are cast from a bone of the caster to the centre of
// the target group and a point travels along them, under a camera that
// orbits a frame of the caster's.
//
// What both share lives here once: the caster's and the camera's node graph
// (built by the camera program's set-up), the extended target group and the
// hiding of the bystanders, the curve objects with their two constant
// parameter records, the particle nodes and their stop, restart and flash
// helpers, the camera field writes, and the motion program, whose two
// differences are a form.
#pragma once

#include <stdint.h>

#include "ego/ego.h"
#include "frame/types.h"

// --- Task items. Each program's own fields follow its step word.
struct CurveCameraTask : EgoTask {
  int32_t step;
  float a, b, c;    // scratch values of the steps
  int32_t frames;   // running frame counter
  int32_t counter;  // step frame counter
  int32_t angle;    // angle accumulator
};
struct CurveMotionTask : EgoTask {
  int32_t step;
  EgoChr* node;
  int32_t frames;
  int32_t counter;
};
struct CurveMainTask : EgoTask {
  int32_t step;
  int32_t frames;
  int32_t counter;
};
struct CurveAimTask : EgoTask {
  int32_t step;
  EgoThTgt* targetA;
  EgoThTgt* targetB;
  EgoThCst* curveA;
  EgoThCst* curveB;
  EgoThLine* point;
  int32_t frames;
  int32_t counter;
};

// Every program's counters are incremented at the end of every call.
template <class Task>
void CurveTick(Task* t) {
  ++t->frames;
  ++t->counter;
}
// How a step of a program leaves: the program returns (its counters
// advance), runs the next step in the same call, or has ended (its item
// unlinked). A program is its step routine run by CurveRun:
// void MainProgram(EgoTaskContext* c) { CurveRun<CurveMainTask, &MainStep>(c); }
enum class CurveStep : uint8_t { Stay, Again, Ended };
template <class Task, CurveStep (*Step)(Task*)>
void CurveRun(EgoTaskContext* c) {
  Task* t = static_cast<Task*>(c->data);
  CurveStep r = Step(t);
  while (r == CurveStep::Again) r = Step(t);
  if (r != CurveStep::Ended) CurveTick(t);
}
// A step a program's table does not list: the end step unlinks the item,
// any other does nothing.
CurveStep CurveOtherStep(EgoTask* item, int32_t step);

// --- The caster's and the camera's nodes.
extern EgoChr CasterChrNode;
extern EgoVec CasterModelPosNode;
extern EgoIVec CasterFacingNode;
extern EgoStdMat CasterFrameNode;
extern EgoTgtsExt TargetGroupNode;
extern EgoVec OrbitCentreNode;
extern EgoIVec OrbitRotNode;
extern EgoStdMat OrbitFrameNode;
extern EgoRtPos2 LookPointNode;
extern EgoRtPos2 EyePointNode;

// The caster's node under CameraRoot, the motion task spawned on it, and
// its model position, facing and frame.
void CurveCasterBuild(void (*motionSpawn)(EgoChr* node));
// The extended group of the caster's targets under SceneRoot (its slot 0
// gives the targets back): CurveTargetGroupBuild<kEgoTgtsExtAlt>().
template <const EgoTgtsExtForm& Form>
void CurveTargetGroupBuild() {
  EgoTgtsGroupSetup<Form>({&TargetGroupNode, &SceneRoot, EgoCasterId, 0, 0});
}
// The orbit frame, the look and eye points and the camera object on them.
void CurveOrbitBuild(EgoCam* camera, float projection);
// Every character of battle list 16 that is neither the caster nor one of
// the group's targets is hidden, unless its kind is 4202, 4344 or 4346.
void CurveHideBystanders();
// The targets' matrices given back (both end routines call it).
void CurveGroupRelease();

// x, y and z of a vector; the orbit frame's angles.
inline void CurveSetXyz(Vec4& v, float x, float y, float z) {
  v.x = x;
  v.y = y;
  v.z = z;
}
inline void CurveOrbitAngles(int32_t x, int32_t y, int32_t z) {
  OrbitRotNode.value.x = x;
  OrbitRotNode.value.y = y;
  OrbitRotNode.value.z = z;
}

// --- The camera fields the programs write.
// Both camera values and their bases := (0, v, 0).
void CurveCamPair(EgoCam* camera, float v);
// The projection is `value` from the next evaluation on.
void CurveCamProjectionTo(EgoCam* camera, float value);
// Roll base and roll := radians, the roll axis's turn angle := angle word,
// its turn fraction := 0.
void CurveCamRoll(EgoCam* camera, float radians, int16_t angleWord);

// The view along the curves: the orbit turned to (-12288, 4096, 0) about
// (0, -14, 0), the eye at (0, 0, eye z) in it, both camera values 0, the
// projection going to `projection`, no roll.
void CurveCamCurveView(EgoCam* camera, float eyeZ, float projection);
// The camera steps both programs share: 401 (the look-at point follows
// CurveLookNode with factor 0.9), 402 (CurveLookNode's time + 7.0 a call;
// once the done bit was set before the addition, the look-at point is held
// where the curve ends through LookPointNode in the root frame), 411 and
// 412 (the eye backs away 1.0 a call for 41 calls). True when the next step
// runs in the same call.
bool CurveCameraShared(CurveCameraTask* t, EgoCam* camera);

// --- The curves.
extern const uint32_t CurveParamsA[20];
extern const uint32_t CurveParamsB[20];
static_assert(sizeof(CurveParamsA) == 80 && sizeof(CurveParamsB) == 80);
extern EgoGrpPos GroupCentreNode;
extern EgoBoneMat CasterBone114Node;
extern EgoRtPos2 BonePointA;
extern EgoRtPos2 BonePointB;
extern EgoThTgt CurveTargetA;
extern EgoThTgt CurveTargetB;
extern uint8_t CurveRecordA[0x60];
extern uint8_t CurveRecordB[0x40];
extern EgoThCst CurveNodeA;
extern EgoThCst CurveNodeB;
extern EgoThLine CurvePointNode;
extern EgoThLine CurveLookNode;
extern EgoChr RelatedChrNode;
constexpr int32_t kCurveReaim = kEgoThCstReaim;

// The related character's node under SceneRoot (character 1 when the host
// names none).
void CurveRelatedBuild();
// CurveTargetA at the group's centre, CurveTargetB at BonePointB before it,
// both host records and both curve nodes under ScreenRoot.
void CurveCurvesBuild();
// A line on CurveNodeA under ScreenRoot, w 1.0, flags 0, time 0.
void CurveLineInit(EgoThLine* node);
// The curve program's first work: the points' parameters and the host flags.
void CurveAimSetup();
// Inserts the curve task at the front of the second list on the curve
// objects, step 0.
void CurveAimSpawn(CurveAimTask* task, EgoTaskProgram program);
// The curve program: 0 (the first work), 10 to 12 (the curves to lay out
// anew by the form; 12 also resets the counter), 13 (a wait of 5 calls),
// 30 and 31 (the point's time + 4.0 a call), the end.
// A member writes its form in its own folder.
struct CurveAimForm {
  uint8_t reaim[3];  // steps 10, 11, 12: bit 0 curve A, bit 1 curve B
};
CurveStep CurveAimStep(CurveAimTask* t, const CurveAimForm& form);
template <const CurveAimForm& Form>
CurveStep CurveAimStepOf(CurveAimTask* t) {
  return CurveAimStep(t, Form);
}
template <const CurveAimForm& Form>
void CurveAimProgram(EgoTaskContext* c) {
  CurveRun<CurveAimTask, &CurveAimStepOf<Form>>(c);
}
// ActorGetBonePosition of the node's object; the caller sets out.w.
void CurveBonePosition(EgoChr* node, int32_t bone, float* out);
// The curve nodes detached and their primitives given back, the points
// detached.
void CurveCurvesRemove();

// --- Particle nodes: a matrix under SceneRoot at a position, facing the
// caster's way in the root frame, with a scale node, and the node itself.
struct CurveParticle {
  EgoStdMat matrix;
  EgoNdPart part;
};
constexpr int32_t kCurveParticles = 7;  // nodes 1 to 6
extern CurveParticle CurveParticles[kCurveParticles];
extern EgoVec CurveScale[kCurveParticles];  // node i's own scale (2 is shared with 3)
extern EgoVec Bone290Point;
extern EgoVec Bone252Point;
// Node i's matrix at a position with a scale node.
void CurveParticleMatrix(int32_t i, EgoVec* position, EgoVec* scale);
// Start: EgoNdPartCreate at the node's matrix.
void CurveParticleStart(int32_t i, int32_t program);
// Restart: the instance released unless it is already, the node detached
// when linked, then started again.
void CurveParticleRestart(int32_t i, int32_t program);
// Stop: unless released, the instance released once and the node detached.
void CurveParticleStop(int32_t i);
// A bone point of the caster (w 1.0) as a node under SceneRoot.
void CurveBonePoint(EgoVec* node, int32_t bone);

// --- Flash (a, b, n) of a flash node: colour (255, 255, 255, a) to
// (255, 255, 255, b), one pass at 1/n (EgoFlashPass).
void CurveFlash(EgoFlash* node, float a, float b, float n);

// --- The motion program, by the member's form (written in its own folder).
struct CurveMotionForm {
  bool motion190;  // step 50 starts motion 190 (else it only moves on)
  bool resetAt61;  // step 61 also resets the step frame counter
  bool start188;   // the spawn also starts motion 188
};
extern CurveMotionTask CurveMotion;
CurveStep CurveMotionStep(CurveMotionTask* t, const CurveMotionForm& form);
template <const CurveMotionForm& Form>
CurveStep CurveMotionStepOf(CurveMotionTask* t) {
  return CurveMotionStep(t, Form);
}
template <const CurveMotionForm& Form>
void CurveMotionProgram(EgoTaskContext* c) {
  CurveRun<CurveMotionTask, &CurveMotionStepOf<Form>>(c);
}
// Inserts the motion task at the front of the second list on a node.
void CurveMotionSpawnWith(EgoChr* node, EgoTaskProgram program, const CurveMotionForm& form);
template <const CurveMotionForm& Form>
void CurveMotionSpawn(EgoChr* node) {
  CurveMotionSpawnWith(node, &CurveMotionProgram<Form>, Form);
}

// --- The main program's steps from 52 on, which both share.
struct CurveMainForm {
  CurveAimTask* curve;
  EgoSe* sound5;   // at the point on the curve
  EgoSe* sound3;   // where the point ended
  EgdBlur2* blur;  // the blur about that point
  EgoFlash* flash;
  bool restart;        // particle nodes 2 and 3 ran before and are restarted (else started)
  void (*atStep64)();  // effect words of steps 64, 70 and 72 (null: none)
  void (*atStep70)();
  void (*atStep72)();
  int32_t endWait;  // frames from step 70 to the end step
};
// Step 52 (each call particle node 5's scale shrinks while above 0.03;
// at 67 the point on the curve carries particle node 2 and sound 5), step
// 53 (waits for the point's end: particle node 2 stopped, particle node 3
// and sound 3 where it ended), 62 (the blur), 63 (a flash), 64 and 70, 71
// (the blur, particle nodes 6 and 3 and the curves removed), 72 (a
// flash), 73. True when the next step runs in the same call.
bool CurveMainLate(CurveMainTask* t, const CurveMainForm& form);

// The end step's shared work: the motion and camera programs end, the
// related character's node is released, the main task unlinked.
CurveStep CurveMainEnd(CurveMainTask* t);

// --- Start and end shared by both.
struct CurveStartForm {
  void* package;
  PppEntry* table;
  uint8_t* workBuffer;
  EgoTaskProgram mainProgram;
  EgoTaskProgram cameraProgram;
  int32_t cameraStep;
};
extern CurveMainTask CurveMain;
extern CurveCameraTask CurveCamera;
// The effect's set-up, lists and roots, the package bound and loaded, the
// main task and the camera task; a new run waits for its resources again.
void CurveStart(EffectHandle handle, const CurveStartForm& form);
// The caster's node released and the targets given back.
void CurveEnd();
