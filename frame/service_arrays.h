// The two service arrays every plug-in carries: forwarders of host entries
// that only the host calls. No plug-in code reads them; the data-only effect
// hands their addresses to the host, and the link keeps them in every other
// plug-in too (see cmake/plugins.cmake).
#pragma once

#include "frame/overlay.h"

extern "C" {
extern OverlayRoutine ServiceArrayA[14];
extern OverlayRoutine ServiceArrayB[3];
}
