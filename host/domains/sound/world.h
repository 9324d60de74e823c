// The sound's part of the world.
#pragma once

#include <vector>

#include "host/world_file.h"

namespace host {

struct SoundWorld {
  int frames = 20;     // a placed sound plays this long (SoundUpdateAt answers 1)
  // Calls per sound group that SoundGroupBusy answers busy before it falls
  // to 0; counted per call, so a loop inside one call ends too.
  int busy_calls = 1;
  // Busy spells of the sound groups: from the first SoundGroupBusy call in
  // `frame` on, `group` answers busy for `calls` more calls (on top of
  // busy_calls), counted per call like it.
  struct BusySpell {
    int frame;
    int group;
    int calls;
    template <class V>
    void Fields(V& v) {
      v("frame", frame, {.value = kFrames});
      v("group", group, {.value = {0, 65535}});
      v("calls", calls, {.value = kCount});
    }
  };
  std::vector<BusySpell> busy_spells;
  // Every field by its name in a world file, with its range
  // (host/world_file.h).
  template <class V>
  void Fields(V& v) {
    v("frames", frames, {.value = kFrames});
    v("busy_calls", busy_calls, {.value = kCount});
    v("busy_spells", busy_spells);
  }
};

}  // namespace host
