// Little-endian reads of host records that a plug-in walks (program sets,
// programs and their steps), whatever their alignment.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace frame_bytes {
constexpr uint16_t Get16(const uint8_t* b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
constexpr uint32_t Get32(const uint8_t* b, size_t at) {
  return Get16(b, at) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}
}  // namespace frame_bytes
