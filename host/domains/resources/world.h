// The resources' part of the world: how long the loads the effect starts
// keep their group busy.
#pragma once

namespace host {

struct ResourcesWorld {
  int load_busy_frames = 2;  // frames a loaded or registered group stays busy
  // Every field by its name in a world file.
  template <class V>
  void Fields(V& v) {
    v("load_busy_frames", load_busy_frames);
  }
};

}  // namespace host
