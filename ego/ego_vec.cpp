// Ego vector and integer-vector nodes.
#include "ego/ego_vec.h"

#include "ego/ego_mat.h"
#include "ego/ego_std.h"
#include "frame/fmath.h"
#include "frame/host_table.h"

EGO_CLASS(EgoVecClass, "EgoVec", EgoCtrlClass, ego_slot::StubEmpty, EgoNodeEvaluate);
EGO_CLASS(EgoIVecClass, "EgoIVec", EgoCtrlClass, ego_slot::StubEmpty, EgoNodeEvaluate);
EGO_CLASS(EgoAddIVecClass, "EgoAddIVec", EgoIVecClass, ego_slot::StubEmpty, EgoAddIVecEvaluate);
EGO_CLASS(EgoAddVecClass, "EgoAddVec", EgoVecClass, ego_slot::StubEmpty, EgoAddVecEvaluate);
EGO_CLASS(EgoGClass, "EgoG", EgoCtrlClass, ego_slot::StubEmpty, EgoGEvaluate);
EGO_CLASS(EgoMulVecClass, "EgoMulVec", EgoVecClass, ego_slot::StubEmpty, EgoMulVecEvaluate);
EGO_CLASS(EgoOfsIVecClass, "EgoOfsIVec", EgoIVecClass, ego_slot::StubEmpty, EgoOfsIVecEvaluate);
EGO_CLASS(EgoOfsVecClass, "EgoOfsVec", EgoVecClass, ego_slot::StubEmpty, EgoOfsVecEvaluate);
EGO_CLASS(EgoOptposClass, "EgoOptpos", EgoVecClass, ego_slot::StubEmpty, EgoOptposEvaluate);
EGO_CLASS(EgoRtPosClass, "EgoRtPos", EgoVecClass, ego_slot::StubEmpty, EgoRtPosEvaluate);
EGO_CLASS(EgoRtPos2Class, "EgoRtPos2", EgoVecClass, ego_slot::StubEmpty, EgoRtPos2Evaluate);
EGO_CLASS(EgoSumVecClass, "EgoSumVec", EgoVecClass, ego_slot::StubEmpty, EgoSumVecEvaluate);

constinit EgoSumVec EgoSumVecStatic = {};

namespace {
// Runs the child pass; true when the node was evaluated in this call.
template <class N>
N* Evaluated(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  return c->changed ? static_cast<N*>(c->object) : nullptr;
}
}  // namespace

// --- EgoAddIVec: integer addend folded into the parent (wrapping adds).
void EgoAddIVecEvaluate(EgoEvalContext* c) {
  EgoAddIVec* n = Evaluated<EgoAddIVec>(c);
  if (n == nullptr) return;
  uint32_t* p = reinterpret_cast<uint32_t*>(&static_cast<EgoIVec*>(n->parent)->value.x);
  const uint32_t* a = reinterpret_cast<const uint32_t*>(&n->value.x);
  for (int i = 0; i < 4; ++i) p[i] += a[i];
}

void EgoAddIVecInit(EgoAddIVec* node, EgoNodeHeader* parent) {
  EgoNodeLink(node, parent);
  node->cls = &EgoAddIVecClass;
}

// --- EgoAddVec: addend folded into the parent's value.
void EgoAddVecEvaluate(EgoEvalContext* c) {
  EgoAddVec* n = Evaluated<EgoAddVec>(c);
  if (n == nullptr) return;
  Vec4* p = &static_cast<EgoVec*>(n->parent)->value;
  Host::VecAdd(p, p, &n->value);
}

void EgoAddVecInit(EgoAddVec* node, EgoNodeHeader* parent) {
  EgoNodeLink(node, parent);
  node->cls = &EgoAddVecClass;
}

// --- EgoG: adds g to the parent's y.
void EgoGEvaluate(EgoEvalContext* c) {
  EgoG* n = Evaluated<EgoG>(c);
  if (n == nullptr) return;
  static_cast<EgoVec*>(n->parent)->value.y += n->g;
}

// --- EgoIVec
void EgoIVecInit(EgoIVec* node, EgoNodeHeader* parent) {
  EgoNodeLink(node, parent);
  node->cls = &EgoIVecClass;
}

// --- EgoMulVec: input x factor, element-wise.
void EgoMulVecEvaluate(EgoEvalContext* c) {
  EgoMulVec* n = Evaluated<EgoMulVec>(c);
  if (n == nullptr) return;
  EgoPull(n->input, c->frame);
  Host::VecMul(&n->value, &n->input->value, &n->factor);
}

void EgoMulVecInit(EgoMulVec* node, EgoVec* input) {
  EgoNodeLink(node, &SceneRoot);
  node->cls = &EgoMulVecClass;
  node->input = input;
  node->factor = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
}

// --- EgoOfsIVec: input + offset; the input is brought current with the
// generic pass only, so a computing input must be current by other means.
void EgoOfsIVecEvaluate(EgoEvalContext* c) {
  EgoOfsIVec* n = Evaluated<EgoOfsIVec>(c);
  if (n == nullptr) return;
  EgoPullGeneric(n->input, c->frame);
  const EgoIVec4& in = n->input->value;
  n->value.x = static_cast<int32_t>(static_cast<uint32_t>(in.x) + static_cast<uint32_t>(n->offset[0]));
  n->value.y = static_cast<int32_t>(static_cast<uint32_t>(in.y) + static_cast<uint32_t>(n->offset[1]));
  n->value.z = static_cast<int32_t>(static_cast<uint32_t>(in.z) + static_cast<uint32_t>(n->offset[2]));
}

void EgoOfsIVecInit(EgoOfsIVec* node, EgoIVec* input) {
  EgoNodeLink(node, &SceneRoot);
  node->cls = &EgoOfsIVecClass;
  node->input = input;
}

// --- EgoOfsVec: input + offset in x, y, z; w kept.
void EgoOfsVecEvaluate(EgoEvalContext* c) {
  EgoOfsVec* n = Evaluated<EgoOfsVec>(c);
  if (n == nullptr) return;
  EgoPull(n->input, c->frame);
  const Vec4& in = n->input->value;
  n->value.x = in.x + n->offset[0];
  n->value.y = in.y + n->offset[1];
  n->value.z = in.z + n->offset[2];
}

void EgoOfsVecInit(EgoOfsVec* node, EgoVec* input) {
  EgoNodeLink(node, &SceneRoot);
  node->cls = &EgoOfsVecClass;
  node->input = input;
  node->value.w = 1.0f;
}

// --- EgoOptpos: a numbered point of a host actor.
void EgoOptposEvaluate(EgoEvalContext* c) {
  EgoOptpos* n = Evaluated<EgoOptpos>(c);
  // Without an actor (a character with no such attachment) the point stays.
  if (n == nullptr || n->actor == nullptr) return;
  Host::ActorGetPointPosition(n->actor, n->point, &n->value);
}

void EgoOptposInitWith(EgoOptpos* node, void* actor) {
  EgoNodeLink(node, &SceneRoot);
  node->cls = &EgoOptposClass;
  node->value.w = 1.0f;
  node->actor = actor;
  node->point = 13;
}

// --- EgoRtPos: a point input transformed by a matrix node's world matrix.
void EgoRtPosEvaluate(EgoEvalContext* c) {
  EgoRtPos* n = Evaluated<EgoRtPos>(c);
  if (n == nullptr) return;
  EgoPull(n->point, c->frame);
  EgoPull(n->matrix, c->frame);
  Host::VecTransform(&n->value, &n->matrix->world, &n->point->value);
}

void EgoRtPosInit(EgoRtPos* node, EgoVec* point, EgoMat* matrix) {
  EgoNodeLink(node, &SceneRoot);
  node->cls = &EgoRtPosClass;
  node->point = point;
  node->matrix = matrix;
}

// --- EgoRtPos2: the node's own offset transformed by a matrix node.
void EgoRtPos2Evaluate(EgoEvalContext* c) {
  EgoRtPos2* n = Evaluated<EgoRtPos2>(c);
  if (n == nullptr) return;
  EgoPull(n->matrix, c->frame);
  Host::VecTransform(&n->value, &n->matrix->world, &n->offset);
}

void EgoRtPos2Init(EgoRtPos2* node, EgoNodeHeader* parent, EgoMat* matrix) {
  EgoNodeLink(node, parent);
  node->cls = &EgoRtPos2Class;
  node->offset.w = 1.0f;
  node->matrix = matrix;
}

// --- EgoSumVec: a + b.
void EgoSumVecEvaluate(EgoEvalContext* c) {
  EgoSumVec* n = Evaluated<EgoSumVec>(c);
  if (n == nullptr) return;
  EgoPull(n->a, c->frame);
  EgoPull(n->b, c->frame);
  Host::VecAdd(&n->value, &n->a->value, &n->b->value);
}

void EgoSumVecInit(EgoSumVec* node, EgoNodeHeader* parent, EgoVec* a, EgoVec* b) {
  EgoNodeLink(node, parent);
  node->cls = &EgoSumVecClass;
  node->a = a;
  node->b = b;
}

void EgoSumVecInit(EgoNodeHeader* parent, EgoVec* a, EgoVec* b) { EgoSumVecInit(&EgoSumVecStatic, parent, a, b); }

// --- EgoVec
void EgoVecInit(EgoVec* node, EgoNodeHeader* parent) {
  EgoNodeLink(node, parent);
  node->cls = &EgoVecClass;
}

void EgoVecCreate(EgoVec* node, const Vec4& value) {
  EgoVecInit(node, &SceneRoot);
  node->value = value;
}

void EgoScaleCreate(EgoVec* node, float w) { EgoVecCreate(node, Vec4{1.0f, 1.0f, 1.0f, w}); }

// --- Vector routines.
namespace {
double Atan(double q) { return atan2(q, 1.0); }

// atan2(b, a) by quadrant, taken in double precision; (0, 0) gives 2 pi.
float Heading(float a, float b) {
  const double da = a, db = b;
  if (da * db > 0.0) {
    double r = Atan(db / da);
    return static_cast<float>(a < 0.0f ? r - kPiDouble : r);
  }
  if (da * db < 0.0) return static_cast<float>((b > 0.0f ? kPiDouble / 2 : -kPiDouble / 2) - Atan(da / db));
  if (b == 0.0f) {
    if (a > 0.0f) return 0.0f;
    if (a < 0.0f) return static_cast<float>(kPiDouble);
    return kTwoPi;
  }
  return static_cast<float>(b > 0.0f ? kPiDouble / 2 : -kPiDouble / 2);
}
}  // namespace

float VecHeading(const Vec4* v) { return Heading(v->x, v->z); }
float VecPitch(const Vec4* v) { return Heading(v->w, v->y); }

void EgoScreenOffset(float x, float y) { Host::ScreenShakeSet(x, y); }

float RandomFloatGet() { return Host::RandomFloat(); }
