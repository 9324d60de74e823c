// Checks a resource package header against the rules every package keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Returns one line per broken rule; empty when the header is sound.
std::vector<std::string> CheckPackageHeader(const uint8_t* package);

// Entry size of an item kind (0 for kinds that are never used).
uint32_t PackageKindEntrySize(int kind);

}  // namespace host
