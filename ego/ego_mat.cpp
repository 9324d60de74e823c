// Ego matrix nodes and rotation builders.
#include "ego/ego_mat.h"

#include "ego/ego_std.h"
#include "frame/host_table.h"

// Turns position, rotation and scale inputs into world frames. An evaluator first runs
// EgoNodeEvaluate and leaves the matrices alone unless the context comes back changed; it then
// pulls its inputs for the frame, builds the rotation, scales its rows into the local matrix and
// places that under a parent matrix or a host bone. Scale is kept out of the world rotation, so
// that children can be turned without being stretched. EgoMat and EgoFixMat have only
// EgoNodeEvaluate in that slot, so their matrices are whatever was last stored in them.
EGO_CLASS(EgoMatClass, "EgoMat", EgoCtrlClass, ego_slot::StubEmpty, EgoNodeEvaluate);
EGO_CLASS(EgoBoneMatClass, "EgoBoneMat", EgoMatClass, ego_slot::StubEmpty, EgoBoneMatEvaluate);
EGO_CLASS(EgoChrMatClass, "EgoChrMat", EgoMatClass, ego_slot::StubEmpty, EgoChrMatEvaluate);
EGO_CLASS(EgoFixMatClass, "EgoFixMat", EgoMatClass, ego_slot::StubEmpty, EgoNodeEvaluate);
EGO_CLASS(EgoStdMatClass, "EgoStdMat", EgoMatClass, ego_slot::StubEmpty, EgoStdMatEvaluate);

// --- Rotation builders.
namespace {
// Rows are the turned axes: a quarter turn about z, angle 16384, gives cosine 0 and sine 1, so row
// 0 becomes (0, 1, 0) and x is carried to y. Any axis other than 0 or 1 is taken as z.
Mat4 AxisRotation(int axis, int32_t a) {
  const float c = EgoCos(a), s = EgoSin(a);
  switch (axis) {
    case 0: return Mat4{{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}};
    case 1: return Mat4{{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}};
    default: return Mat4{{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  }
}

// Plain row by column product, a on the left. A row vector multiplied by the result meets a first
// and b second, which is what gives the axis order in Build its meaning.
Mat4 Product(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[4 * i + k] * b.m[4 * k + j];
      r.m[4 * i + j] = s;
    }
  return r;
}

// out = R(first) R(second) R(third); axes 0 x, 1 y, 2 z.
void Build(Mat4* out, const int32_t* angles, int first, int second, int third) {
  *out = Product(Product(AxisRotation(first, angles[first]), AxisRotation(second, angles[second])),
                 AxisRotation(third, angles[third]));
}
}  // namespace

void EgoRotMatrix(Mat4* out, const int32_t* angles) { Build(out, angles, 2, 1, 0); }
void EgoRotMatrixXYZ(Mat4* out, const int32_t* angles) { Build(out, angles, 0, 1, 2); }
void EgoRotMatrixZXY(Mat4* out, const int32_t* angles) { Build(out, angles, 2, 0, 1); }
void EgoRotMatrixXZY(Mat4* out, const int32_t* angles) { Build(out, angles, 0, 2, 1); }
void EgoRotMatrixYZX(Mat4* out, const int32_t* angles) { Build(out, angles, 1, 2, 0); }
void RotationFromAngles(Mat4* out, const int32_t* angles) { Build(out, angles, 2, 0, 1); }

// Indexed by a node's rotation order. StdMatCompute and EgoMovMatEvaluate test the order against 5
// before indexing, so that bound must change together with the table.
constinit const EgoRotBuilder EgoRotBuilders[5] = {&EgoRotMatrix, &EgoRotMatrixXYZ, &EgoRotMatrixZXY,
                                                   &EgoRotMatrixXZY, &EgoRotMatrixYZX};

// --- Evaluation.
void EgoMatUnderParent(EgoMat* n, const EgoMat* p, const Vec4* scale) {
  Host::VecMul(&n->worldScale, &p->worldScale, scale);
  Host::MatMultiply(&n->worldRotation, &p->worldRotation, &n->rotation);
  Host::MatMultiply(&n->world, &p->world, &n->local);
  Vec4* row3 = EgoRow(&n->world, 3);
  // Replaces the row 3 left by the product above, so it has to follow it. With an unrotated parent
  // at (10, 0, 0) of scale 2, a child at (1, 0, 0) lands at x = 11, not 12.
  Host::VecTransform(row3, &p->worldRotation, EgoRow(&n->local, 3));
  const Vec4* pt = EgoRow(&p->world, 3);
  row3->x += pt->x;
  row3->y += pt->y;
  row3->z += pt->z;
}

namespace {
// The standard matrix computation; scale_w_factor scales the scale input's
// w before it multiplies the axes, world_w_factor the world scale's w after.
void StdMatCompute(EgoMat* n, uint8_t frame, float scale_w_factor, float world_w_factor, bool scaled_w) {
  EgoPull(n->position, frame);
  EgoPull(n->rotationInput, frame);
  EgoPull(n->scale, frame);
  EgoMat* p = n->parentMatrix;
  // The parent is pulled before its world matrices and angles are read below, so the order in
  // which the two nodes are reached in the tree does not matter.
  if (p != nullptr) EgoPull(p, frame);

  const int32_t* angles = &n->rotationInput->value.x;
  // An order outside the table is taken as order 0 rather than a jump
  // through a word that is no builder.
  EgoRotBuilders[n->order < 5 ? n->order : 0](&n->rotation, angles);

  const Vec4& s = n->scale->value;
  Vec4 t;
  // The input's w multiplies all three axis factors. For a character node, w = 1000 becomes a
  // factor of 1.
  Host::VecScale(&t, &s, scaled_w ? s.w * scale_w_factor : s.w);
  const float ti[3] = {t.x, t.y, t.z};
  for (int i = 0; i < 3; ++i) Host::VecScale(EgoRow(&n->local, i), EgoRow(&n->rotation, i), ti[i]);
  // Copies w as well, so the position input's w becomes the last element of the matrix and has to
  // be 1 for an ordinary translation.
  Host::VecCopy(EgoRow(&n->local, 3), &n->position->value);

  if (p == nullptr) {
    for (int i = 0; i < 3; ++i) n->worldAngles[i] = angles[i];
    Host::VecCopy(&n->worldScale, &s);
    Host::MatCopy(&n->worldRotation, &n->rotation);
    Host::MatCopy(&n->world, &n->local);
  } else {
    // Angles are summed axis by axis, not derived from the world rotation. The unsigned sum may
    // wrap without harm, as only the low 16 bits count: 60000 + 10000 = 70000 reads as 4464.
    for (int i = 0; i < 3; ++i)
      n->worldAngles[i] = static_cast<int32_t>(static_cast<uint32_t>(angles[i]) + static_cast<uint32_t>(p->worldAngles[i]));
    EgoMatUnderParent(n, p, &s);
  }
  if (scaled_w) n->worldScale.w *= world_w_factor;
}
}  // namespace

void EgoStdMatEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  StdMatCompute(static_cast<EgoMat*>(c->object), c->frame, 1.0f, 1.0f, false);
}

// A character's scale input carries w in thousandths.
void EgoChrMatEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  StdMatCompute(static_cast<EgoMat*>(c->object), c->frame, 0.001f, 1000.0f, true);
}

// Places the node on a bone of a host actor. The bone matrix takes the part of the parent, so
// parentMatrix is not read, the rotation order is 0 whatever the node's order says, and
// worldAngles holds just the node's own angles.
void EgoBoneMatEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoBoneMat* n = static_cast<EgoBoneMat*>(c->object);
  EgoPullGeneric(n->position, c->frame);
  EgoPullGeneric(n->rotationInput, c->frame);
  EgoPullGeneric(n->scale, c->frame);
  // Without an actor or a bone matrix the node keeps the frame it had.
  if (n->actor == nullptr) return;
  const Mat4* b = static_cast<const Mat4*>(Host::ActorGetBoneMatrix(n->actor, n->bone));
  if (b == nullptr) return;

  const int32_t* angles = &n->rotationInput->value.x;
  EgoRotMatrix(&n->rotation, angles);
  const Vec4& s = n->scale->value;
  Vec4 t;
  Host::VecScale(&t, &s, s.w * 1000.0f);
  const float ti[3] = {t.x, t.y, t.z};
  for (int i = 0; i < 3; ++i) Host::VecScale(EgoRow(&n->local, i), EgoRow(&n->rotation, i), ti[i]);
  *EgoRow(&n->local, 3) = n->position->value;

  for (int i = 0; i < 3; ++i) n->worldAngles[i] = angles[i];
  n->worldScale = s;
  n->worldScale.w *= Host::ActorGetScale(n->actor);

  Mat4 axes;
  // The bone's axes are brought to unit length for the world rotation only; the world matrix below
  // uses the bone matrix as it is, with its scale.
  for (int i = 0; i < 3; ++i) Host::VecNormalize(EgoRow(&axes, i), EgoRow(b, i));
  *EgoRow(&axes, 3) = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  Host::MatMultiply(&n->worldRotation, &axes, &n->rotation);
  Host::MatMultiply(&n->world, b, &n->local);
  // Here the position goes through the whole bone matrix, so unlike in EgoMatUnderParent it takes
  // on the bone's scale too.
  Host::VecTransform(EgoRow(&n->world, 3), b, EgoRow(&n->local, 3));
}

// --- Constructors.
void EgoMatNodeInit(const EgoMatNodeRecord& r) {
  EgoNodeLink(r.node, r.parent);
  r.node->position = r.position;
  r.node->rotationInput = r.rotation;
  r.node->scale = r.scale;
  r.node->parentMatrix = nullptr;
  r.node->order = 0;
}

void EgoStdMatInit(const EgoStdMatRecord& r) {
  r.node->cls = &EgoStdMatClass;
  EgoMatNodeInit({r.node, r.parent, r.position, r.rotation, r.scale});
  // Has to follow EgoMatNodeInit, which clears the parent matrix.
  r.node->parentMatrix = r.parentMatrix;
}

void EgoStdMatCreate(EgoMat* node, EgoNodeHeader* parent, EgoMat* parentMatrix, EgoVec* position, EgoIVec* rotation,
                     EgoVec* scale) {
  EgoStdMatInit({node, parent, parentMatrix, position, rotation, scale});
}

// The tree parent and the parent matrix are independent: the first decides where the node is
// linked, the second which frame it is placed in.
void EgoStdMatCreate(EgoMat* node, EgoMat* parentMatrix, EgoVec* position, EgoIVec* rotation, EgoVec* scale) {
  EgoStdMatInit({node, &SceneRoot, parentMatrix, position, rotation, scale});
}

void EgoChrMatInit(const EgoStdMatRecord& r) {
  EgoStdMatInit(r);
  // Overrides the class EgoStdMatInit has just set, so it must stay after that call.
  r.node->cls = &EgoChrMatClass;
}

// Leaves actor and bone untouched; while the actor is null, evaluation returns before writing a
// matrix.
void EgoBoneMatInit(const EgoMatNodeRecord& r) {
  EgoMatNodeInit(r);
  r.node->cls = &EgoBoneMatClass;
}

void EgoBoneMatInit(EgoBoneMat* node, EgoVec* position) {
  EgoBoneMatInit({node, &SceneRoot, position, &EgoRootRotation, &EgoRootScale});
}

void EgoBoneMatInit(EgoBoneMat* node) { EgoBoneMatInit(node, &EgoRootPosition); }
