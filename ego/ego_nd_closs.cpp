// EgoNdCloss: the cross marker.
#include "ego/ego_nd_closs.h"

#include <stdint.h>

#include "ego/ego_mat.h"
#include "ego/ego_std.h"
#include "frame/host_table.h"

// Projects the ends of three axis lines of a matrix node to the screen and writes them with their
// colours into a scratch record. The evaluation runs the node pass first, does its work only when
// that reports a change, and gives the scratch block back after two draw flushes.
EGO_CLASS(EgoNdClossClass, "EgoNdCloss", EgoCtrlClass, ego_slot::StubEmpty, EgoNdClossEvaluate);

namespace {
// One line of the marker: two coloured screen vertices.
struct CrossLine {
  int32_t colourA[4];
  int32_t vertexA[4];
  int32_t colourB[4];
  int32_t vertexB[4];
};
struct CrossRecord {
  uint32_t header[4];
  CrossLine line[3];
};
static_assert(sizeof(CrossLine) == 64);
static_assert(sizeof(CrossRecord) <= 0x200);
}  // namespace

void EgoNdClossEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoNdCloss* n = static_cast<EgoNdCloss*>(c->object);
  Mat4 m;
  Host::MatMultiply(&m, &EgoViewCopy2, &n->matrix->world);
  CrossRecord* b = static_cast<CrossRecord*>(Host::ScratchAlloc(0x200));
  if (b == nullptr) return;
  b->header[0] = 0;
  b->header[1] = 0;
  b->header[2] = 0x41;
  b->header[3] = 0;
  for (int i = 0; i < 3; ++i) {
    CrossLine& l = b->line[i];
    for (int k = 0; k < 3; ++k) l.colourA[k] = k == i ? 0xff : 0;
    l.colourA[3] = 0x80;
    for (int k = 0; k < 4; ++k) l.colourB[k] = l.colourA[k];
    float p[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    p[i] = n->halfLength;
    Host::ProjectPointToScreen(l.vertexA, &m, p, 0);
    p[i] = -n->halfLength;
    Host::ProjectPointToScreen(l.vertexB, &m, p, 0);
  }
  Host::DrawFlush(0, 0);
  Host::DrawFlush(0, 0);
  Host::ScratchRelease(0x200);
}
