// The frame linked into the test program exports a table; the runtime's
// tests drive the routines directly, so the table stays empty.
#include "frame/overlay.h"

extern "C" {
constinit EffectOverlayTable EffectOverlay = {};
}
