// What the in-process Ego fixture (ego_fixture.h) links into its programs:
// the frame linked into the test program exports a table; the tests drive
// the runtime's routines directly, so the table stays empty.
#include "frame/overlay.h"

extern "C" {
constinit EffectOverlayTable EffectOverlay = {};
}
