// Reading and writing little-endian words in plug-in and host records, which
// need not be aligned, and a pointer as the 32-bit word the plug-ins store.
#pragma once

#include <cstdint>
#include <cstring>

namespace host {

inline uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
inline uint32_t Get32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t Get16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline int16_t GetS16(const void* p) { return static_cast<int16_t>(Get16(p)); }
inline void Put32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Put16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace host
