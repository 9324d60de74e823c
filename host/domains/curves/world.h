// The host's curve service's part of the world.
#pragma once

#include <vector>

#include "host/world_file.h"

namespace host {

struct CurvesWorld {
  // A curve's throw arrives (bits 0x800 and 0x2000 of its key table's flag
  // word at 0x3e) at its this-many-th ThCstUpdate after a reset or a
  // ThCstSetPoints.
  int throw_updates = 12;
  // Per curve, in the order ThCstReset first sees their records (0 the
  // first): its throw arrives at this many updates instead, never when 0.
  // Curves past the list's end take throw_updates.
  std::vector<int> thread_updates;
  // Keys ThCstUpdate lays out after the origin: 0, one per chain point;
  // more repeat the chain's last point (at most 65), so that a follower
  // walking the curve by time reaches its end later.
  int keys = 0;
  // Every field by its name in a world file, with its range
  // (host/world_file.h).
  template <class V>
  void Fields(V& v) {
    v("throw_updates", throw_updates, {.value = kCount});
    v("keys", keys, {.value = {0, 65}});
    v("thread_updates", thread_updates, {.value = kCount});
  }
};

}  // namespace host
