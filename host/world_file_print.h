// The world's values as a world file writes them (host/world_file_print.cpp):
// every section and field in its order.
#pragma once

#include "host/world_file_common.h"

namespace host::world_file {

// The world's fields by section, each with its value; floats as their
// shortest decimals, maps keyed by text ("5,2" for a pair), unset optional
// fields as null.
Json WorldValues(const World& world);

}  // namespace host::world_file
