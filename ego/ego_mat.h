// Ego matrix nodes and rotation builders.
//
// EgoAngle: a signed 32-bit angle, 65536 units per turn. Sine and cosine
// come from the host's SineTable (4096 entries per turn), so only bits 4 to
// 15 of an angle matter.
//
// A matrix node combines a position, a rotation and a scale input into a
// local matrix and places it in an optional parent matrix node's world
// frame. Matrices are stored by rows, row 3 the translation; the rotation
// builders are indexed by the node's rotation order:
//   0 Rz Ry Rx, 1 Rx Ry Rz, 2 Rz Rx Ry, 3 Rx Rz Ry, 4 Ry Rz Rx.
#pragma once

#include <stdint.h>

#include "frame/fmath.h"
#include "ego/ego_core.h"
#include "ego/ego_vec.h"
#include "frame/frame.h"
#include "frame/types.h"

// --- EgoAngle
inline float EgoSin(int32_t a) { return SineTable[(a >> 4) & 0xfff]; }
inline float EgoCos(int32_t a) {
  return SineTable[(static_cast<int32_t>(static_cast<uint32_t>(a) + 0x4000u) >> 4) & 0xfff];
}
inline float EgoAngleToRadians(int32_t a) { return static_cast<float>(a) * kPi / 32768.0f; }
inline int32_t EgoAngleFromRadians(float r) { return static_cast<int32_t>(r * 32768.0f / kPi); }

// --- Rotation builders: out = the product for angles (x, y, z).
using EgoRotBuilder = void (*)(Mat4* out, const int32_t* angles);
void EgoRotMatrix(Mat4* out, const int32_t* angles);     // Rz Ry Rx
void EgoRotMatrixXYZ(Mat4* out, const int32_t* angles);  // Rx Ry Rz
void EgoRotMatrixZXY(Mat4* out, const int32_t* angles);  // Rz Rx Ry
void EgoRotMatrixXZY(Mat4* out, const int32_t* angles);  // Rx Rz Ry
void EgoRotMatrixYZX(Mat4* out, const int32_t* angles);  // Ry Rz Rx
extern const EgoRotBuilder EgoRotBuilders[5];
// The order-2 product (Rz Rx Ry), used by camera nodes.
void RotationFromAngles(Mat4* out, const int32_t* angles);

// --- Matrix nodes (the payload of EgoMat and its descendants).
struct EgoMat : EgoNodeHeader {
  Mat4 local;          // rotation rows scaled by the scale input; row 3 the position
  Mat4 rotation;       // builder output
  Mat4 world;          // local placed in the parent's world frame
  Mat4 worldRotation;  // rotation placed in the parent's world rotation
  int32_t worldAngles[3];
  EgoMat* parentMatrix;
  Vec4 worldScale;
  EgoVec* position;
  EgoVec* scale;       // x, y, z axis factors; w an overall factor
  EgoIVec* rotationInput;
  uint8_t order;       // 0 to 4
};

// Classes, in alphabetical order.
struct EgoBoneMat : EgoMat {
  void* actor;   // host actor object
  int32_t bone;  // bone number
};
struct EgoChrMat : EgoMat {};
struct EgoFixMat : EgoMat {};
struct EgoStdMat : EgoMat {};

extern const EgoClassOf<2> EgoBoneMatClass;
extern const EgoClassOf<2> EgoChrMatClass;
extern const EgoClassOf<2> EgoFixMatClass;
extern const EgoClassOf<2> EgoMatClass;
extern const EgoClassOf<2> EgoStdMatClass;

void EgoBoneMatEvaluate(EgoEvalContext* c);
void EgoChrMatEvaluate(EgoEvalContext* c);
void EgoStdMatEvaluate(EgoEvalContext* c);

struct EgoStdMatRecord {
  EgoMat* node;
  EgoNodeHeader* parent;
  EgoMat* parentMatrix;
  EgoVec* position;
  EgoIVec* rotation;
  EgoVec* scale;
};
struct EgoMatNodeRecord {
  EgoMat* node;
  EgoNodeHeader* parent;
  EgoVec* position;
  EgoIVec* rotation;
  EgoVec* scale;
};

// Class EgoStdMat, linked under the parent node, the inputs, order 0.
// A child frame under its parent: world scale = the parent's times `scale`,
// world rotation and world matrix = the parent's times the child's own; the
// child's position is turned by the parent and moved by its translation, but
// not scaled by the parent's scale.
void EgoMatUnderParent(EgoMat* n, const EgoMat* p, const Vec4* scale);

void EgoStdMatInit(const EgoStdMatRecord& r);
void EgoStdMatCreate(EgoMat* node, EgoNodeHeader* parent, EgoMat* parentMatrix, EgoVec* position, EgoIVec* rotation,
                     EgoVec* scale);
// The same under SceneRoot.
void EgoStdMatCreate(EgoMat* node, EgoMat* parentMatrix, EgoVec* position, EgoIVec* rotation, EgoVec* scale);
// Links the node with three inputs, no parent matrix, order 0; no class.
void EgoMatNodeInit(const EgoMatNodeRecord& r);
// Class EgoChrMat over the given inputs.
void EgoChrMatInit(const EgoStdMatRecord& r);
// Class EgoBoneMat: with everything given; with the position given and the
// root rotation and unit scale; or under SceneRoot with all three inputs of
// EgoRootMatrix. The creator then stores the actor and the bone number.
void EgoBoneMatInit(const EgoMatNodeRecord& r);
void EgoBoneMatInit(EgoBoneMat* node, EgoVec* position);
void EgoBoneMatInit(EgoBoneMat* node);

struct EgoFixMatRecord {
  EgoFixMat* node;
  EgoNodeHeader* parent;
  const EgoMat* source;
};
// Sets class EgoFixMat, links the node and copies the source's matrices and
// world scale; the node keeps them until copied again.
void EgoFixMatInit(const EgoFixMatRecord& r);

// Row i of a matrix as a vector.
inline Vec4* EgoRow(Mat4* m, int i) { return reinterpret_cast<Vec4*>(&m->m[4 * i]); }
inline const Vec4* EgoRow(const Mat4* m, int i) { return reinterpret_cast<const Vec4*>(&m->m[4 * i]); }
