// Effect 0691: the panel effect (a reel panel the player stops, then the
// scenes of flung copies the host's panel service names) with its own sound
// and glyph package.
#include "effects/families/panel_effect/panel_effect.h"

PANEL_EFFECT_MEMBER('0', '6', '9', '1');
