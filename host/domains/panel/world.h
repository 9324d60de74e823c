// The panel service's and the pads' part of the world.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "host/world_file.h"

namespace host {

struct PanelWorld {
  // The service's entries (PanelGetEntry): a script index and the character
  // ids it concerns. Empty: one entry of script index 1 naming every target.
  struct Entry {
    int32_t script = 1;
    std::vector<int> characters;
    template <class V>
    void Fields(V& v) {
      v("script", script);
      v("characters", characters, {.value = kCharacter, .items = 64});
    }
  };
  std::vector<Entry> entries;
  bool no_entries = false;  // PanelGetEntry answers no entry at all
  int32_t index = 0;        // PanelGetIndex: the reel set type, 0 to 3
  float value = 0.0f;       // PanelGetValue: 0.0 lets a spinning reel stop
  int32_t busy = 1;         // PanelIsBusy
  int32_t done = 1;         // PanelIsDone
  // Pads: PadFrameCount's answer, and pad 0's three button words
  // (PadButtonsA, B, C) by host frame (0 when unlisted); pad 1 is idle.
  int32_t pad_frames = 1;
  std::map<int, std::array<int32_t, 3>> pad0_buttons;
  // Every field by its name in a world file, with its range
  // (host/world_file.h).
  template <class V>
  void Fields(V& v) {
    v("entries", entries);
    v("no_entries", no_entries);
    v("index", index, {.value = {0, 3}});
    v("value", value);
    v("busy", busy);
    v("done", done);
    v("pad_frames", pad_frames, {.value = kCount});
    v("pad0_buttons", pad0_buttons, {.key = kFrames});
  }
};

}  // namespace host
