// The sprite trail of effect 0271's shots: each call records the shot's
// newest position in the trail's ring of 32 and places up to its sprite
// count of rolled camera-facing sprites back along the path, at the trail's
// spacing, each also handed to the host as a billboard record.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/trail_ribbon.h"

// The sprites' cache keys are (write index x 65536) + sprite number: these
// many write indices and sprite numbers can be keyed.
constexpr int32_t kSpell0271TrailKeyRows = 32;
constexpr int32_t kSpell0271TrailSprites = 16;

// `scale`: only its upper 3 x 3 is read.
void Spell0271TrailDraw(SpriteTrail* trail, const Mat4* scale, const Vec4* position);
// Releases every key a trail of the texture can have built.
void Spell0271TrailRelease(int32_t texture);
