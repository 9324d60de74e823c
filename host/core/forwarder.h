// Reading a plug-in's host forwarders: the table offset a forwarder jumps
// through, from its code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

class HostCore;

// Where a forwarder of the plug-in jumps: its host-table offset, or -1 when
// the code at `address` is no forwarder (or cannot be read).
int64_t ForwarderTarget(const HostCore& h, uintptr_t address);

}  // namespace host
