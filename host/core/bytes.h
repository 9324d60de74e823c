// Writing little-endian words in the host's records and in arguments the
// check let through, which need not be aligned, a pointer as the 32-bit word
// the plug-ins store, and the points and matrices models write back. (What
// the host reads of plug-in memory it reads through guest_memory.h.)
#pragma once

#include <cstdint>
#include <cstring>

namespace host {

inline uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
inline void Put32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Put16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }

// A point or vector into `out` (nothing when it is null).
inline void PutVec4(float* out, float x, float y, float z, float w) {
  if (out == nullptr) return;
  out[0] = x, out[1] = y, out[2] = z, out[3] = w;
}
inline void PutIdentity(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

}  // namespace host
