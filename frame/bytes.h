// Little-endian writes into constant-evaluated byte images.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace frame_bytes {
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
