// Ego camera and shake classes.
//
// EgoCam owns a host camera and sends it, every frame on which it is
// evaluated, a look-at point (camera point 0), an eye (point 1), a roll, a
// projection value and two further camera values, each following a motion
// law of its own: easing toward an input node, a timed straight path, a
// turn of the view direction, decaying keys. EgoCamMat is an EgoStdMat that
// owns a camera: its eye and look-at point are points placed in the frames
// of other matrix nodes, or the look-at point orbits at a distance along its
// own matrix. EgoShake shakes the screen with random offsets.
//
// The plug-ins differ in small ways; each difference is a field of a form
// and each form has its class record (EgoCamClassOf<Form>, ...).
#pragma once

#include <stdint.h>

#include "ego/ego_core.h"
#include "ego/ego_mat.h"
#include "ego/ego_vec.h"
#include "frame/types.h"

// EgoCam flags: both bits set, the eye goal follows the look-at point and
// the turned eye offset.
constexpr int32_t kEgoCamTurnEye = 9;
// Flags bits 16 to 18: the turn of axis k was set from a negative angle, so
// its full turn (at fraction 0) is the negative angle.
constexpr int32_t kEgoCamTurnNegative = 1 << 16;

// The three turn axes.
enum : int { kEgoCamPitch = 0, kEgoCamYaw = 1, kEgoCamRoll = 2 };

struct EgoCam : EgoNodeHeader {
  Vec4 look;        // camera point 0
  Vec4 lookGoal;    // from the look input each frame
  Vec4 eye;         // camera point 1
  Vec4 eyeGoal;     // from the eye input each frame, or computed (kEgoCamTurnEye)
  float lookKeep;   // part of the remaining distance left after each frame
  float eyeKeep;
  float projection;
  float savedProjection;  // CameraGetProjection at set-up
  float turnFraction[3];  // pitch, yaw, roll
  float roll;             // radians
  float turnStep[3];
  float baseRoll;         // radians
  int16_t turnAngle[3];   // EgoAngle, low 16 bits
  uint16_t projectionHold;  // nonzero stops the projection motion
  Vec4 eyeOffset;           // from the eye to the look-at point in the turned frame
  Vec4 values;              // x, y go to CameraSetParams2
  Vec4 valueBase;           // w drives the projection
  Vec4 valueSpan;
  Vec4 valueFactor;
  Vec4 valueMultiplier;
  Vec4 pathEnd;
  Vec4 pathSpan;
  float pathTimeLeft;       // seconds
  float pathDuration;
  EgoVec* lookInput;
  EgoVec* eyeInput;
  int32_t flags;
  void* camera;             // host camera handle
  uint8_t turnMode;
  uint8_t eyeMode;
  uint8_t lookMode;         // 0 easing, 1 timed path
  uint8_t valuesMode;
};

// What differs between the plug-ins that carry an EgoCam.
struct EgoCamForm {
  float startW;      // w of the points and camera values at set-up
  bool takeControl;  // CameraTakeControl(1) at set-up
  bool turnRows;     // the eye offset is turned through M's rows (else its columns)
  bool values;       // the camera values move (values mode 0) and go to CameraSetParams2
};
inline constexpr EgoCamForm kEgoCamRows{1.0f, true, true, true};        // rows, w 1.0
inline constexpr EgoCamForm kEgoCamColumns{0.0f, true, false, true};    // columns, w 0
inline constexpr EgoCamForm kEgoCamPlain{0.0f, false, false, false};    // no values, no control taken

void EgoCamEvaluateWith(EgoEvalContext* c, const EgoCamForm& form);
template <const EgoCamForm& Form>
void EgoCamEvaluate(EgoEvalContext* c) {
  EgoCamEvaluateWith(c, Form);
}
template <const EgoCamForm& Form>
inline constexpr EgoClassOf<2> EgoCamClassOf = {{"EgoCam", 2, &EgoCtrlClass},
                                                  {ego_slot::StubEmpty, &EgoCamEvaluate<Form>}};

struct EgoCamSetupRecord {
  EgoCam* node;
  EgoNodeHeader* parent;
  float projection;
};
// Links the node, clears its motions, takes the camera (CameraAcquire(1, 0,
// 7)) and resets both of its points. Sets the form's class record.
void EgoCamSetupWith(const EgoCamSetupRecord& r, const EgoCamForm& form);
template <const EgoCamForm& Form>
void EgoCamSetup(const EgoCamSetupRecord& r) {
  r.node->cls = &EgoCamClassOf<Form>;
  EgoCamSetupWith(r, Form);
}

struct EgoCamKeyRecord {
  EgoCam* node;
  const float* target;      // 3 floats
  const float* multiplier;  // 3 floats
  int32_t mode;             // 0: decaying key, 1: fixed key, others: nothing
};
void EgoCamSetKey(const EgoCamKeyRecord& r);

struct EgoCamTurnRecord {
  EgoCam* node;
  const int32_t* angle;  // 3 EgoAngle values (low 16 bits count)
  const float* step;     // 3 floats
  int32_t mode;          // 0: fractions multiplied by the steps, 1: decreased by them
};
void EgoCamSetTurn(const EgoCamTurnRecord& r);

// The timed look-at path of a camera node toward a point.
void EgoLerpStartFromWith(EgoCam* node, const float* point, float seconds);
template <EgoCam* Node>
void EgoLerpStartFrom(const float* point, float seconds) {
  EgoLerpStartFromWith(Node, point, seconds);
}
// A fixed roll of a camera node.
void EgoAngleStoreWith(EgoCam* node, int32_t angle);
template <EgoCam* Node>
void EgoAngleStore(int32_t angle) {
  EgoAngleStoreWith(Node, angle);
}

// --- EgoCamMat
constexpr uint8_t kEgoCamMatOrbit = 1;

struct EgoCamMat : EgoStdMat {
  Vec4 look;           // camera point 0
  EgoMat* lookFrame;
  EgoMat* eyeFrame;
  EgoVec* lookPoint;
  EgoVec* eyePoint;
  float ease;          // part of the remaining distance the look-at point covers per frame
  void* camera;
  float distance;      // orbit distance along the node's z axis
  uint8_t flags;       // kEgoCamMatOrbit
  EgoVec ownPosition;  // the node's own matrix inputs
  EgoVec ownScale;
  EgoIVec ownRotation;
};

extern const EgoClassOf<2> EgoCamMatClass;
void EgoCamMatEvaluate(EgoEvalContext* c);

struct EgoCamMatRecord {
  EgoCamMat* node;
  EgoNodeHeader* parent;
  EgoMat* parentMatrix;
  EgoVec* position;  // replaced by the node's own inputs
  EgoIVec* rotation;
  EgoVec* scale;
  EgoVec* lookPoint;
  EgoMat* lookFrame;
  EgoVec* eyePoint;
  EgoMat* eyeFrame;
};
// How a plug-in takes its camera.
struct EgoCamMatForm {
  bool takeControl;  // CameraTakeControl(1) first
  bool acquire;      // CameraAcquire(1, 0, 7) and both points reset; else CameraGetState(0)
};
inline constexpr EgoCamMatForm kEgoCamMatAcquire{false, true};
inline constexpr EgoCamMatForm kEgoCamMatControlAcquire{true, true};
inline constexpr EgoCamMatForm kEgoCamMatControlState{true, false};
// Links the node under the parent with its parent matrix and its own three
// inputs, order 0 (no class).
void EgoCamMatLink(const EgoCamMatRecord& r);
void EgoCamMatSetupWith(const EgoCamMatRecord& r, const EgoCamMatForm& form);
template <const EgoCamMatForm& Form>
void EgoCamMatSetup(const EgoCamMatRecord& r) {
  EgoCamMatSetupWith(r, Form);
}

// --- EgoShake
constexpr uint8_t kEgoShakeRunning = 1;
constexpr uint8_t kEgoShakeDetach = 2;  // leave the tree and clear the offset when done

struct EgoShake : EgoNodeHeader {
  float baseX, ampX, baseY, ampY;
  float framesLeft;
  float totalFrames;  // the scaled form's
  float scale;
  float scaleStart;
  float scaleSpan;
  uint8_t flags;
};

struct EgoShakeForm {
  bool clearWhenIdle;  // ScreenShakeSet(0, 0) on every evaluation while not running
  bool scaled;         // offsets scaled by scale start - frames left / total x scale span
};
inline constexpr EgoShakeForm kEgoShakeQuiet{false, false};
inline constexpr EgoShakeForm kEgoShakeClearing{true, false};
inline constexpr EgoShakeForm kEgoShakeScaled{true, true};

void EgoShakeEvaluateWith(EgoEvalContext* c, const EgoShakeForm& form);
template <const EgoShakeForm& Form>
void EgoShakeEvaluate(EgoEvalContext* c) {
  EgoShakeEvaluateWith(c, Form);
}
// Slot 0: ScreenShakeSet(0, 0).
void EgoShakeRelease(EgoEvalContext* c);
template <const EgoShakeForm& Form>
inline constexpr EgoClassOf<2> EgoShakeClassOf = {{"EgoShake", 2, &EgoCtrlClass},
                                                    {&EgoShakeRelease, &EgoShakeEvaluate<Form>}};
// Links a shake node under a root with its flags cleared (the form's class
// record): EgoShakeInit<&Shake, &ScreenRoot, kEgoShakeQuiet>().
template <const EgoShakeForm& Form>
void EgoShakeInitWith(EgoShake* node, EgoNodeHeader* parent) {
  node->cls = &EgoShakeClassOf<Form>;
  EgoNodeLink(node, parent);
  node->flags = 0;
}
template <EgoShake* Node, auto* Parent, const EgoShakeForm& Form>
void EgoShakeInit() {
  EgoShakeInitWith<Form>(Node, Parent);
}
