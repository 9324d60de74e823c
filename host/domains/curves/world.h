// The host's curve service's part of the world.
#pragma once

namespace host {

struct CurvesWorld {
  // A curve's throw arrives (bits 0x800 and 0x2000 of its key table's flag
  // word at 0x3e) at its this-many-th ThCstUpdate after a reset or a
  // ThCstSetPoints.
  int throw_updates = 12;
  // Every field by its name in a world file.
  template <class V>
  void Fields(V& v) {
    v("throw_updates", throw_updates);
  }
};

}  // namespace host
