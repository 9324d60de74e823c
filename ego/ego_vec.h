// Ego vector and integer-vector nodes: the value classes EgoVec and EgoIVec,
// the operators that fold their value into their PARENT (EgoAddIVec,
// EgoAddVec, EgoG), and the sources that compute their value from inputs
// (EgoMulVec, EgoOfsIVec, EgoOfsVec, EgoOptpos, EgoRtPos, EgoRtPos2,
// EgoSumVec). Inputs are plain node addresses, not tree links: a source
// pulls each input current before reading it.
#pragma once

#include <stdint.h>

#include "ego/ego_core.h"
#include "frame/types.h"

struct EgoMat;

struct EgoIVec4 {
  int32_t x, y, z, w;
};

// Classes, in alphabetical order.

// Adds its four integers into the first four integers of its parent.
struct EgoIVec : EgoNodeHeader {
  EgoIVec4 value;  // EgoAngle units for rotations
};
struct EgoAddIVec : EgoIVec {};

// Four floats; positions carry w = 1.0.
struct EgoVec : EgoNodeHeader {
  Vec4 value;
};
// Adds its four floats into the first four floats of its parent.
struct EgoAddVec : EgoVec {};

// Adds g to the second float of its parent (the y of a vector parent).
struct EgoG : EgoNodeHeader {
  float g;
};

struct EgoMulVec : EgoVec {
  Vec4 factor;
  EgoVec* input;
};

struct EgoOfsIVec : EgoIVec {
  int32_t offset[3];
  EgoIVec* input;
};

struct EgoOfsVec : EgoVec {
  float offset[3];
  EgoVec* input;
};

struct EgoOptpos : EgoVec {
  void* actor;     // host actor object
  int32_t point;   // point number
};

struct EgoRtPos : EgoVec {
  EgoVec* point;
  EgoMat* matrix;
};

struct EgoRtPos2 : EgoVec {
  Vec4 offset;  // w = 1.0
  EgoMat* matrix;
};

struct EgoSumVec : EgoVec {
  EgoVec* a;
  EgoVec* b;
};

extern const EgoClassOf<2> EgoAddIVecClass;
extern const EgoClassOf<2> EgoAddVecClass;
extern const EgoClassOf<2> EgoGClass;
extern const EgoClassOf<2> EgoIVecClass;
extern const EgoClassOf<2> EgoMulVecClass;
extern const EgoClassOf<2> EgoOfsIVecClass;
extern const EgoClassOf<2> EgoOfsVecClass;
extern const EgoClassOf<2> EgoOptposClass;
extern const EgoClassOf<2> EgoRtPosClass;
extern const EgoClassOf<2> EgoRtPos2Class;
extern const EgoClassOf<2> EgoSumVecClass;
extern const EgoClassOf<2> EgoVecClass;

void EgoAddIVecEvaluate(EgoEvalContext* c);
void EgoAddVecEvaluate(EgoEvalContext* c);
void EgoGEvaluate(EgoEvalContext* c);
void EgoMulVecEvaluate(EgoEvalContext* c);
void EgoOfsIVecEvaluate(EgoEvalContext* c);
void EgoOfsVecEvaluate(EgoEvalContext* c);
void EgoOptposEvaluate(EgoEvalContext* c);
void EgoRtPosEvaluate(EgoEvalContext* c);
void EgoRtPos2Evaluate(EgoEvalContext* c);
void EgoSumVecEvaluate(EgoEvalContext* c);

// Constructors: each links the node (EgoNodeLink) and sets the class; fields
// not named are the caller's.
void EgoAddIVecInit(EgoAddIVec* node, EgoNodeHeader* parent);
void EgoAddVecInit(EgoAddVec* node, EgoNodeHeader* parent);
void EgoIVecInit(EgoIVec* node, EgoNodeHeader* parent);
void EgoVecInit(EgoVec* node, EgoNodeHeader* parent);
// Under SceneRoot, holding the value given.
void EgoVecCreate(EgoVec* node, const Vec4& value);
// Under SceneRoot, holding the scale (1, 1, 1, w).
void EgoScaleCreate(EgoVec* node, float w);
// Under SceneRoot, factor (1, 1, 1, 1).
void EgoMulVecInit(EgoMulVec* node, EgoVec* input);
// Under SceneRoot; value.w = 1.0.
void EgoOfsVecInit(EgoOfsVec* node, EgoVec* input);
// Under SceneRoot.
void EgoOfsIVecInit(EgoOfsIVec* node, EgoIVec* input);
// Under SceneRoot, point 13, value.w = 1.0, the actor read from the
// plug-in's global: EgoOptposInit<&CasterModel>(node).
void EgoOptposInitWith(EgoOptpos* node, void* actor);
template <auto* ActorGlobal>
void EgoOptposInit(EgoOptpos* node) {
  EgoOptposInitWith(node, *ActorGlobal);
}
// Under SceneRoot with both inputs; the form with one static matrix node of
// the effect: EgoRtPosInit<&HandMatrix>(node, point).
void EgoRtPosInit(EgoRtPos* node, EgoVec* point, EgoMat* matrix);
template <auto* Matrix>
void EgoRtPosInit(EgoRtPos* node, EgoVec* point) {
  EgoRtPosInit(node, point, Matrix);
}
// offset.w = 1.0 and the matrix input; the caller sets offset x, y, z.
void EgoRtPos2Init(EgoRtPos2* node, EgoNodeHeader* parent, EgoMat* matrix);
// The plug-in's one static EgoSumVec under parent, or a given node.
extern EgoSumVec EgoSumVecStatic;
void EgoSumVecInit(EgoSumVec* node, EgoNodeHeader* parent, EgoVec* a, EgoVec* b);
void EgoSumVecInit(EgoNodeHeader* parent, EgoVec* a, EgoVec* b);

// Vector routines.
// atan2(z, x) of the vector in radians, the zero vector mapped to 2 pi.
float VecHeading(const Vec4* v);
// atan2(y, w), the zero pair mapped to 2 pi (w holds a horizontal length).
float VecPitch(const Vec4* v);
// Shakes the screen by (x, y); (0, 0) ends a shake.
void EgoScreenOffset(float x, float y);
float RandomFloatGet();
