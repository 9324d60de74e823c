// A matrix's translation row (m[12] to m[14]) written from a point, with the
// fourth word left as it is or written too: wherever a matrix is placed at a
// point (an actor drawn through a matrix of its own and moved every frame, a
// model or sprite placed for one draw, a camera track's base frame).
#pragma once

#include "frame/types.h"

inline void MatTranslationSet(Mat4* m, const Vec4& p) {
  m->m[12] = p.x;
  m->m[13] = p.y;
  m->m[14] = p.z;
}

// The same with m[15] = w (the point's own w, or 1).
inline void MatTranslationSetW(Mat4* m, const Vec4& p, float w) {
  MatTranslationSet(m, p);
  m->m[15] = w;
}
