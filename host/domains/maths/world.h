// The maths routines' part of the world.
#pragma once

namespace host {

struct MathsWorld {
  bool interpolate_ease = true;  // MathInterpolate mode 1: sine ease (t 1 at b, t 2 back at a); false: linear
  // Every field by its name in a world file, with its range
  // (host/world_file.h).
  template <class V>
  void Fields(V& v) {
    v("interpolate_ease", interpolate_ease);
  }
};

}  // namespace host
