// A pointer or a view as the 32-bit word the plug-ins store, and the points
// and matrices models write back through the views of their out-arguments.
// (What the host reads and writes of plug-in memory, and of the memory it
// handed over, it reads and writes through guest_memory.h.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/core/guest_memory.h"

namespace host {

inline uint32_t Addr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
inline uint32_t Addr(const GuestBytes& b) { return b.address(); }
template <size_t N, bool W, bool Nullable>
uint32_t Addr(const GuestFloats<N, W, Nullable>& f) {
  return f.address();
}

// The bytes of a view, whichever kind it is.
inline const GuestBytes& BytesOf(const GuestBytes& b) { return b; }
template <size_t N, bool W, bool Nullable>
GuestBytes BytesOf(const GuestFloats<N, W, Nullable>& f) {
  return f.Bytes();
}

inline constexpr std::array<float, 16> kIdentityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A point or vector into `out` (nothing where it is the empty view of a null
// argument).
template <bool Nullable>
void StoreVec4(const GuestFloats<4, true, Nullable>& out, float x, float y, float z, float w) {
  if (!out) return;
  const float v[4] = {x, y, z, w};
  out.Store(v);
}
// A 32-bit word into `out` (nothing where it is an empty view).
inline void StoreInt32(const GuestBytes& out, int32_t v) {
  if (out) out.Put32(0, static_cast<uint32_t>(v));
}

}  // namespace host
