// Declarations of the host forwarders (frame/forwarders.S). A forwarder's
// address is what the host is handed wherever it expects a routine that is
// really its own: particle-program slots, service arrays, task waits.
#pragma once

#include "frame/host_table.h"

extern "C" {
#define HOST_ROUTINE(off, name, ret, sig, reach, ...) \
  int HostFwd_##name();                   \
  int HostFwdLean_##name();
#define HOST_DATA(off, name)
#include "frame/host_table.def"
#undef HOST_ROUTINE
#undef HOST_DATA
}
