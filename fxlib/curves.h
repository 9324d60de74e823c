// Vector helpers of the path motions.
#pragma once

#include "frame/types.h"

// base += offset turned about x by angles[0], then about y by angles[1]
// (offset.w is set to 1); base.w = 1.
void VecRotateAdd(const float angles[2], Vec4* base, Vec4* offset);
