// The static work blocks, in an object of their own so that only the
// members that use them carry them.
#include "effects/families/timed_table/timed_table.h"

alignas(16) constinit uint8_t TimedStaticBlockArea[kTimedStaticBlocks * kTimedBlockSize] = {};
