// The ranges of the world's fields (host/world_file_ranges.cpp), as the
// Fields lists declare them and a world file prints them.
#pragma once

#include "host/world_file_common.h"

namespace host::world_file {

// Every section and field with a description of what it may hold, as the
// "ranges" of a world file. A Fields list that gives a bound its field
// cannot use is thrown (std::logic_error).
Json WorldRanges();

}  // namespace host::world_file
