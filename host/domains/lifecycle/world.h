// The effect's part of the world: the handle it is started with, the seed of
// the random sequences and the host's frame step and load delay.
#pragma once

#include <cstdint>

#include "host/world_file.h"

namespace host {

struct EffectWorld {
  int32_t handle = 0x1000;   // handle passed to the start routine (low byte a valid index)
  uint32_t seed = 1;         // seeds the plug-ins' rand() and the host's random routines
  int32_t frame_step = 1;    // value behind FrameStep
  int load_state_delay = 0;  // frames after EffectLoadRequest until the effect is loaded
  // Every field by its name in a world file, with its range
  // (host/world_file.h).
  template <class V>
  void Fields(V& v) {
    v("handle", handle);
    v("seed", seed);
    v("frame_step", frame_step, {.value = {1, 100}});
    v("load_state_delay", load_state_delay, {.value = kFrames});
  }
};

}  // namespace host
