// Reading a plug-in's host forwarders: the table offset a forwarder jumps
// through, from its code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

class HostCore;

// Reads of a plug-in's image that the host has checked with HostCore::Readable but that
// may lie past the object the plug-in defined there (a table walked until its
// first word that is no entry, a forwarder's code): by design, so they are
// left out of the sanitizer's checks.
#define FX_IMAGE_READ __attribute__((no_sanitize("address")))
FX_IMAGE_READ uint32_t ImageWord(uintptr_t p);
// Where a forwarder of the plug-in jumps: its host-table offset, or -1 when
// the code at `address` is no forwarder.
int64_t ForwarderTarget(const HostCore& h, const void* address);

}  // namespace host
