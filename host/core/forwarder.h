// Reading a plug-in's host forwarders: the table offset a forwarder jumps
// through, from its code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

class HostCore;

// Whether [p, p + n) lies in memory the host may read: the plug-in's image,
// host records and allocations.
bool Readable(const HostCore& h, uintptr_t p, size_t n);
// Where a forwarder of the plug-in jumps: its host-table offset, or -1 when
// the code at `address` is no forwarder.
int64_t ForwarderTarget(const HostCore& h, const void* address);

}  // namespace host
