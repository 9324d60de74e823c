// The command tables the host writes into particle programs, for effects
// that edit their loaded programs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace host {

// One command of a particle program as the host lays it out: flags (bit 3
// the long key layout), the key or entry count, the type word, the marker
// bytes of its data block (one at data + 4, or one per 8-byte entry at
// data + 8k + 4) and its keys' first and second fields.
struct ProgramCommand {
  uint32_t type = 0;
  uint8_t flags = 0;
  int16_t count = 0;
  std::vector<uint8_t> markers;
  std::vector<std::array<int16_t, 2>> keys;
  bool entries = false;  // the markers are 8-byte entries (else one marker at data + 4)
  // Every field by its name in a world file.
  template <class V>
  void Fields(V& v) {
    v("type", type);
    v("flags", flags);
    v("count", count);
    v("markers", markers);
    v("keys", keys);
    v("entries", entries);
  }
};
struct ProgramCommands {
  std::vector<ProgramCommand> commands;
  std::optional<int16_t> count;  // the program's command count word (default: the commands given)
  template <class V>
  void Fields(V& v) {
    v("commands", commands);
    v("count", count);
  }
};

}  // namespace host
