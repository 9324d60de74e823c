// The resources' part of the world: how long the loads the effect starts
// keep their group busy, and the shard mesh the host hands out.
#pragma once

#include "host/world_file.h"

namespace host {

struct ResourcesWorld {
  int load_busy_frames = 2;  // frames a loaded or registered group stays busy
  // Nonzero (1 to 3): every kind-9 item record of a package is also a sprite
  // of that many frames (as the particles' handle_sprite_frames); 0: the
  // records have no frames and nothing is drawn of them.
  int item_sprite_frames = 0;
  // The shard mesh: item 0 of kind 4 of a package is a host model with this
  // many type-1 entries (see Resources::MakeShardMesh), or the plain item
  // record when 0.
  int shard_mesh_entries = 0;
  bool shard_mesh_flat = false;  // every vertex at z 0
  // Palette descriptors: with texture_palettes, every kind-3 item of a
  // package carries, at byte 4, the handle of a 1024-byte palette of the
  // host's (a 16 x 16 texture of four bytes a texel).
  bool texture_palettes = false;
  // Every field by its name in a world file, with its range
  // (host/world_file.h).
  template <class V>
  void Fields(V& v) {
    v("load_busy_frames", load_busy_frames, {.value = kFrames});
    v("item_sprite_frames", item_sprite_frames, {.value = {0, 3}});
    v("shard_mesh_entries", shard_mesh_entries, {.value = {0, 4096}});
    v("shard_mesh_flat", shard_mesh_flat);
    v("texture_palettes", texture_palettes);
  }
};

}  // namespace host
