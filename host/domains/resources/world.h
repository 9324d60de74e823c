// The resources' part of the world: how long the loads the effect starts
// keep their group busy.
#pragma once

namespace host {

struct ResourcesWorld {
  int load_busy_frames = 2;  // frames a loaded or registered group stays busy
  // Nonzero (1 to 3): every kind-9 item record of a package is also a sprite
  // of that many frames (as the particles' handle_sprite_frames); 0: the
  // records have no frames and nothing is drawn of them.
  int item_sprite_frames = 0;
};

}  // namespace host
