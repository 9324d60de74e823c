// The primitive cache's part of the world.
#pragma once

#include <cstdint>

namespace host {

struct PrimWorld {
  int32_t check_size = 1;  // PrimCacheCheckSize's answer (nonzero: the entry has room)
};

}  // namespace host
