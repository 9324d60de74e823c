// Little-endian writes into constant-evaluated byte images, and reads of
// host records that a plug-in walks (program sets, programs and their steps),
// whatever their alignment.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace frame_bytes {
constexpr uint16_t Get16(const uint8_t* b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
constexpr uint32_t Get32(const uint8_t* b, size_t at) {
  return Get16(b, at) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}
constexpr void Put16(uint8_t* b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
constexpr void Put32(uint8_t* b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xffff);
  Put16(b, at + 2, v >> 16);
}
constexpr uint32_t RoundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }
}  // namespace frame_bytes
