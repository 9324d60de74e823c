// The maths routines' part of the world.
#pragma once

namespace host {

struct MathsWorld {
  bool interpolate_ease = true;  // MathInterpolate mode 1: sine ease (t 1 at b, t 2 back at a); false: linear
};

}  // namespace host
