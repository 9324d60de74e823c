// Checks a resource package header against the rules every package keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// Returns one line per broken rule; empty when the header is sound. The
// header itself must be readable; `readable` says whether the areas it
// names may be read (unset: all may), and an area that may not is a broken
// rule, left unread.
std::vector<std::string> CheckPackageHeader(const uint8_t* package,
                                            const std::function<bool(uintptr_t, size_t)>& readable = nullptr);

// Entry size of an item kind (0 for kinds that are never used).
uint32_t PackageKindEntrySize(int kind);

}  // namespace host
