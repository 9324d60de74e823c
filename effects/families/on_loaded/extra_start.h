// The standard start of a member that also has the host load extra
// resources (each with its part 1) before its package is handed over.
#pragma once

#include <stdint.h>

#include "frame/types.h"

int StartWithExtras(EffectHandle handle, const int32_t* ids, int count);
