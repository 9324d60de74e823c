// The sound's part of the world.
#pragma once

namespace host {

struct SoundWorld {
  int frames = 20;     // a placed sound plays this long (SoundUpdateAt answers 1)
  // Calls per sound group that SoundGroupBusy answers busy before it falls
  // to 0; counted per call, so a loop inside one call ends too.
  int busy_calls = 1;
};

}  // namespace host
