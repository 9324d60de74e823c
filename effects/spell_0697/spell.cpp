// Effect 0697: the panel effect with its own sound and glyph package.
#include "effects/families/panel_effect/panel_effect.h"

PANEL_EFFECT_MEMBER('0', '6', '9', '7');
