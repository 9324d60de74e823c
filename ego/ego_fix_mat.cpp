// EgoFixMat: a matrix node holding a copy of another matrix node's matrices.
#include "ego/ego_mat.h"
#include "frame/host_table.h"

void EgoFixMatInit(const EgoFixMatRecord& r) {
  EgoFixMat* n = r.node;
  n->cls = &EgoFixMatClass;
  EgoNodeLink(n, r.parent);
  Host::MatCopy(&n->local, &r.source->local);
  Host::MatCopy(&n->world, &r.source->world);
  Host::MatCopy(&n->worldRotation, &r.source->worldRotation);
  Host::VecCopy(&n->worldScale, &r.source->worldScale);
}
