// Colour factors on the screen.
#pragma once

#include "frame/types.h"

// Applies colour factors to the screen: each factor not above 0 becomes 0.01
// (written back into v), the screen colour scale is set to v and the screen
// level to v.x times the level saved at the start.
void ColorScaleSet(Vec4* v);
