// The primitive cache's part of the world.
#pragma once

#include <cstdint>

namespace host {

struct PrimWorld {
  int32_t check_size = 1;  // PrimCacheCheckSize's answer (nonzero: the entry has room)
  // Every field by its name in a world file, with its range
  // (host/world_file.h).
  template <class V>
  void Fields(V& v) {
    v("check_size", check_size);
  }
};

}  // namespace host
