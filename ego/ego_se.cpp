// EgoSe: sound nodes.
#include "ego/ego_se.h"

#include "ego/ego_mat.h"
#include "ego/ego_std.h"
#include "frame/host_table.h"

// Sound nodes that start a sound, after an optional delay, and then keep its position current.
// Every create form ends in EgoSeInit, which links the node and takes its sound item, and the
// class is set afterwards. Nothing plays until kEgoSeStartPending is set; EgoSeEvaluate then
// counts the delay down, starts the sound and clears the flag. From then on its evaluations only
// move a positional sound.
EGO_CLASS(EgoSeClass, "EgoSe", EgoCtrlClass, ego_slot::StubEmpty, EgoSeEvaluate);

constinit EgoSe EgoSeStatic = {};

void EgoSeEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  // An evaluation that leaves here does not count the delay down either.
  if (!c->changed) return;
  EgoSe* n = static_cast<EgoSe*>(c->object);
  EgoPull(n->vector, c->frame);
  EgoPull(n->matrix, c->frame);
  Vec4 p;
  Host::VecTransform(&p, &n->matrix->world, &n->vector->value);
  if (n->flags & kEgoSeStartPending) {
    const int32_t d = n->delay;
    // With a delay of 2, three evaluations read 2, 1 and 0; the third starts the sound and leaves
    // the delay at -1.
    n->delay = d - 1;
    // A delay of n starts the sound n evaluations later. A delay left below
    // 0 by an earlier start of the same node counts as no delay.
    if (d > 0) return;
    if (n->flags & kEgoSeNotPositional) {
      Host::SoundPlay(n->sound, n->volume, n->pitch);
    } else {
      Host::SoundPlayAt(n->sound, &p, n->pitch);
    }
    n->flags &= ~kEgoSeStartPending;
    return;
  }
  // Whether the sound has ended is not asked: the node follows it until it
  // is detached.
  if (!(n->flags & kEgoSeNotPositional)) Host::SoundUpdateAt(n->sound, &p, n->pitch);
}

void EgoSeInit(const EgoSeRecord& r) {
  EgoSe* n = r.node;
  EgoNodeLink(n, r.parent);
  n->sound = Host::ResourceGetItem(r.package, 6, r.index);
  n->matrix = r.matrix;
  n->vector = r.vector;
  n->volume = 64;
  n->pitch = 256;
  // This also drops a pending start, so a caller sets kEgoSeStartPending after creating the node,
  // not before.
  n->flags = 0;
}

void EgoSeCreateIn(EgoNodeHeader* parent, void* package, EgoSe* node, EgoMat* matrix, EgoVec* vector, int32_t index) {
  EgoSeInit({node, parent, matrix, vector, package, index});
  node->cls = &EgoSeClass;
}

void EgoSeCreate(EgoSe* node, EgoMat* matrix, EgoVec* vector, int32_t index) {
  EgoSeCreateIn(&SceneRoot, EgoPackage, node, matrix, vector, index);
}

void EgoSeCreate(EgoSe* node, EgoMat* matrix, EgoVec* vector, int32_t, int32_t index) {
  EgoSeCreate(node, matrix, vector, index);
}

void EgoSeCreate(EgoSe* node, EgoMat* matrix, int32_t index) { EgoSeCreate(node, matrix, &EgoRootPosition, index); }

void EgoSeCreate(EgoSe* node, EgoVec* vector, int32_t index) { EgoSeCreate(node, &EgoRootMatrix, vector, index); }

void EgoSeCreate(EgoSe* node) { EgoSeCreate(node, &EgoRootMatrix, &EgoRootPosition, 0); }

void EgoSeCreate(EgoMat* matrix) { EgoSeCreate(&EgoSeStatic, matrix, &EgoRootPosition, 0); }

void EgoSeStartNow(EgoSe* node) {
  node->flags |= kEgoSeStartPending;
  node->delay = 0;
}

void EgoSeCreateStarted(EgoSe* node, EgoMat* matrix, EgoVec* vector, int32_t index) {
  EgoSeCreate(node, matrix, vector, index);
  // Must follow the create, which sets the flags to 0.
  EgoSeStartNow(node);
}
