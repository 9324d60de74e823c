// The C runtime routines the plug-ins import, as the host provides them.
//
// The pseudo-random sequence is the Windows C runtime's (x = x * 214013 +
// 2531011, result bits 16 to 30), owned by the host and seeded per run, so
// that a plug-in draws the same numbers as a shared object and as a DLL. The
// host exports rand and srand so that shared objects bind to these.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/core/host_core.h"

namespace host {
namespace {
uint32_t g_state = 1;
}

void CrtSeed(uint32_t seed) { g_state = seed; }

int CrtRand() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7fff);
}

}  // namespace host

extern "C" __attribute__((visibility("default"), force_align_arg_pointer)) int rand(void) noexcept {
  return host::CrtRand();
}
extern "C" __attribute__((visibility("default"), force_align_arg_pointer)) void srand(unsigned seed) noexcept {
  host::CrtSeed(seed);
}
