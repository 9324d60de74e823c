// Ego projectile and ground-hit nodes.
#include "ego/ego_throw.h"

#include "frame/host_table.h"

namespace {
void TrwGdHit(EgoEvalContext* c) { EgoTrwGdHitEvaluate(c); }
void VecGdHit(EgoEvalContext* c) { EgoVecGdHitEvaluate(c); }
void VecThrow(EgoEvalContext* c) { EgoVecThrowEvaluate(c); }

Vec4& ParentValue(EgoVec* n) { return static_cast<EgoVec*>(n->parent)->value; }
}  // namespace

// The slot entries forward to the handlers.
EGO_CLASS(EgoTrwGdHitClass, "EgoTrwGdHit", EgoVecClass, ego_slot::StubEmpty, TrwGdHit);
EGO_CLASS(EgoVecGdHitClass, "EgoVecGdHit", EgoVecClass, ego_slot::StubEmpty, VecGdHit);
EGO_CLASS(EgoVecThrowClass, "EgoVecThrow", EgoVecClass, ego_slot::StubEmpty, VecThrow);

// A step reaches the ground when the new y passes the ground height; with
// d = new y - ground, f = d / velocity y is the part of the step beyond it.
// A step without vertical speed never crosses the ground, so it is no bounce
// (f would divide by zero).

void EgoTrwGdHitEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoTrwGdHit* n = static_cast<EgoTrwGdHit*>(c->object);
  Vec4& p = ParentValue(n);
  Vec4& v = n->value;
  Vec4 nw;
  Host::VecAdd(&nw, &p, &v);
  const float d = nw.y - n->ground;
  if (d > 0.0f && v.y != 0.0f) {
    const float f = d / v.y;
    v.y = -(n->restitution * v.y);
    nw.x = p.x + v.x * (1.0f - f) + v.x * f * n->damping;
    nw.z = p.z + v.z * (1.0f - f) + v.z * f * n->damping;
    nw.y = n->ground + v.y * (1.0f - f);
    v.x *= n->damping;
    v.z *= n->damping;
    ++n->bounces;
  }
  Host::VecCopy(&p, &nw);
  v.y += n->gravity;
  ++n->frames;
  if (static_cast<float>(n->frames + 1) >= n->frameLimit) n->done = 1;
}

void EgoVecGdHitEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoVecGdHit* n = static_cast<EgoVecGdHit*>(c->object);
  Vec4& p = ParentValue(n);
  Vec4& v = n->value;
  Vec4 nw;
  Host::VecAdd(&nw, &p, &v);
  if (nw.y > n->ground && v.y != 0.0f) {
    const float f = (nw.y - n->ground) / v.y;
    nw.x = p.x + v.x * (1.0f - f) + v.x * f * n->damping;
    nw.z = p.z + v.z * (1.0f - f) + v.z * f * n->damping;
    nw.y = n->ground - n->restitution * v.y * f;
    v = Vec4{v.x * f * n->damping, -n->restitution * v.y * f, v.z * f * n->damping, v.w};
  }
  Host::VecCopy(&p, &nw);
}

void EgoVecThrowEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoVecThrow* n = static_cast<EgoVecThrow*>(c->object);
  Vec4& p = ParentValue(n);
  p.x += n->value.x;
  p.y += n->value.y;
  p.z += n->value.z;
  n->value.y += n->gravity;
}
