// Ego motion, follow-target and spin classes: nodes that move or turn
// something over time without a program writing their value every frame.
//
// EgoLookAng eases the angles of its PARENT toward the direction from one
// point to another. EgoSpinVec turns by a constant angular acceleration,
// EgoSpinAng by a swing that decays onto a base orientation. EgoMoveVec
// moves a point from a start toward a moving input along an accelerating
// blend; EgoGoTgt moves a point toward a position of a character at a
// growing speed and raises a flag on arrival. EgoMovMat is a matrix node in
// two forms: a frame that moves from one parent matrix to another at run
// time, and a frame whose z axis turns to point from a target toward it.
#pragma once

#include <stdint.h>

#include "ego/ego_chr.h"
#include "ego/ego_core.h"
#include "ego/ego_mat.h"
#include "ego/ego_std.h"
#include "ego/ego_vec.h"

// Classes, in alphabetical order.

struct EgoGoTgt : EgoVec {
  Vec4 start;
  float distance;  // travelled from the start
  float speed;     // added to the distance per frame
  float acceleration;
  EgoChr* chr;     // whose position is the target
  int32_t point;   // model point number of mode 2
  uint8_t mode;    // EgoGoTgtMode
  uint8_t arrived; // set to 1 once the distance has reached the target
};
enum EgoGoTgtMode : uint8_t {
  kEgoGoTgtActor = 0,  // ActorGetPosition
  kEgoGoTgtAux = 1,    // ActorGetAuxPoint
  kEgoGoTgtPoint = 2,  // ActorGetPointPosition(point)
  kEgoGoTgtAlt = 3,    // CharacterGetAltPosition (battle-character form)
  kEgoGoTgtRef = 4,    // CharacterGetRefPosition (battle-character form)
};

// Writes the first three integers of its parent.
struct EgoLookAng : EgoIVec {
  EgoVec* target;     // looked at
  EgoVec* origin;     // looked from
  int32_t offset[3];  // added to the computed angles
  float factor[3];    // easing per axis (1.0 reaches the angle at once)
};

struct EgoMoveVec : EgoVec {
  Vec4 start;
  EgoVec* input;  // moved toward
  float blend;    // 0 to 1 of the way from start to input
  float progress; // grows by speed every frame
  float speed;    // grows by acceleration every frame
  float acceleration;
  float frameCount;
};

// The re-parenting form.
struct EgoMovMat : EgoMat {
  uint8_t request;     // nonzero: move to newParent at the end of the next evaluation
  EgoMat* newParent;
  Mat4 carried;        // applied before the angles' rotation
  Vec4 localPosition;  // the local translation (the position input is not read)
  float scaleFactor;   // multiplies the scale input's overall factor
  float nextScaleFactor;
  EgoChr* chr;         // kept for the program
};
// The aiming form.
struct EgoMovMatAim : EgoMat {
  float turnRate;  // weight of the new direction in the z axis
  EgoVec* target;  // the z axis points from here toward the position
};

struct EgoSpinAng : EgoIVec {
  int32_t base[3];
  int32_t swing[3];
  float decay;  // applied to the swing every frame
};

struct EgoSpinVec : EgoIVec {
  int32_t velocity[3];      // angle units per frame
  int32_t acceleration[3];  // per frame per frame
};

extern const EgoClassOf<2> EgoGoTgtClass;
extern const EgoClassOf<2> EgoLookAngClass;
extern const EgoClassOf<2> EgoMoveVecClass;
extern const EgoClassOf<2> EgoMovMatClass;     // re-parenting form
extern const EgoClassOf<2> EgoMovMatAimClass;  // aiming form
extern const EgoClassOf<2> EgoSpinAngClass;
extern const EgoClassOf<2> EgoSpinVecClass;

void EgoGoTgtEvaluate(EgoEvalContext* c);
void EgoLookAngEvaluate(EgoEvalContext* c);
void EgoMoveVecEvaluate(EgoEvalContext* c);
void EgoMovMatEvaluate(EgoEvalContext* c);
void EgoMovMatAimEvaluate(EgoEvalContext* c);
enum class EgoMovMatForm : uint8_t { Reparent, Aim };
template <EgoMovMatForm Form>
void EgoMovMatEvaluate(EgoEvalContext* c) {
  if constexpr (Form == EgoMovMatForm::Reparent) EgoMovMatEvaluate(c);
  if constexpr (Form == EgoMovMatForm::Aim) EgoMovMatAimEvaluate(c);
}
void EgoSpinAngEvaluate(EgoEvalContext* c);
void EgoSpinVecEvaluate(EgoEvalContext* c);

// --- Constructors.
struct EgoGoTgtRecord {
  EgoGoTgt* node;
  EgoNodeHeader* parent;
  EgoChr* chr;
  float speed;
  float acceleration;
};
// The caller sets the class first and copies the start point after: w 1.0,
// mode 3, point 6, distance 0, not arrived.
void EgoGoTgtInit(const EgoGoTgtRecord& r);

struct EgoLookAngRecord {
  EgoLookAng* node;
  EgoNodeHeader* parent;
  EgoVec* target;
  EgoVec* origin;
};
// Offsets 0, class EgoLookAng; the caller sets the factors.
void EgoLookAngInit(const EgoLookAngRecord& r);
// The form whose target is one fixed node of the plug-in.
template <auto* Target>
void EgoLookAngInit(EgoLookAng* node, EgoNodeHeader* parent, EgoVec* origin) {
  EgoLookAngInit({node, parent, Target, origin});
}

struct EgoMoveVecRecord {
  EgoMoveVec* node;
  EgoNodeHeader* parent;
  EgoVec* input;
};
// The caller sets the class first and the start and rates after.
void EgoMoveVecInit(const EgoMoveVecRecord& r);
// One static node of the plug-in under SceneRoot with a fixed input, class
// EgoMoveVec; and its restart on a new input (blend and frame count 0).
template <EgoMoveVec* Node, auto* Input>
void EgoMoveVecInit() {
  Node->cls = &EgoMoveVecClass;
  EgoMoveVecInit({Node, &SceneRoot, Input});
}
void EgoMoveVecResetWith(EgoMoveVec* node, EgoVec* input);
template <EgoMoveVec* Node>
void EgoMoveVecReset(EgoVec* input) {
  EgoMoveVecResetWith(Node, input);
}

struct EgoMovMatRecord {
  EgoMovMat* node;
  EgoNodeHeader* parent;
  EgoMat* parentMatrix;
  EgoIVec* rotation;
  EgoVec* scale;
  EgoChr* chr;
};
// Re-parenting form; the caller sets the class first.
void EgoMovMatInit(const EgoMovMatRecord& r);
struct EgoMovMatAimRecord {
  EgoMovMatAim* node;
  EgoNodeHeader* parent;
  EgoVec* position;
  EgoVec* scale;
  EgoVec* target;
};
// Aiming form; the caller sets the class after.
void EgoMovMatInit(const EgoMovMatAimRecord& r);

struct EgoSpinVecRecord {
  EgoSpinVec* node;
  EgoNodeHeader* parent;
};
// Links the node and zeroes its value x, y, z, velocities and accelerations;
// no class.
void EgoSpinVecSetup(const EgoSpinVecRecord& r);
// Under SceneRoot, class EgoSpinVec.
void EgoSpinVecInit(EgoSpinVec* node);

// One static node of the plug-in under SceneRoot, with its decay.
void EgoSpinAngInitWith(EgoSpinAng* node, float decay);
template <EgoSpinAng* Node>
void EgoSpinAngInit(float decay) {
  EgoSpinAngInitWith(Node, decay);
}
