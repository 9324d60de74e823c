// Checks a resource package header against the rules every package keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/guest_memory.h"

namespace host {

// Returns one line per broken rule; empty when the header is sound.
// `header` is the header's bytes; `area(offset, n)` the n bytes at an
// offset from the package's start where they may be read: an area that may
// not is a broken rule, left unread.
std::vector<std::string> CheckPackageHeader(const GuestBytes& header,
                                            const std::function<std::optional<GuestBytes>(uint32_t, size_t)>& area);
// The same for a package all of whose bytes are `package`.
std::vector<std::string> CheckPackageHeader(const GuestBytes& package);

// Entry size of an item kind (0 for kinds that are never used).
uint32_t PackageKindEntrySize(int kind);

}  // namespace host
