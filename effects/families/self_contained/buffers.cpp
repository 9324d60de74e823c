// The static manager and step buffers of the members that use them.
#include "effects/families/self_contained/self_contained.h"

alignas(16) constinit uint8_t SoloManagerBuffer[kSoloManagerSize] = {};
alignas(16) constinit uint8_t SoloStepBuffer[kSoloStepSize] = {};
