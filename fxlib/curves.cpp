#include "fxlib/curves.h"

#include "frame/host_table.h"

void VecRotateAdd(const float angles[2], Vec4* base, Vec4* offset) {
  Mat4 r;
  Host::MatIdentity(&r);
  Host::MatRotateX(&r, &r, angles[0]);
  Host::MatRotateY(&r, &r, angles[1]);
  offset->w = 1.0f;
  Vec4 v;
  Host::VecTransform(&v, &r, offset);
  Host::VecAdd(base, base, &v);
  base->w = 1.0f;
}
