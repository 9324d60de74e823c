// Effect 0684: the multi-hit effect; it dims the scene to 0.3; hits 0.9 s into each slot, programs by the
// target's size.
#include "effects/families/multi_hit/multi_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 684, .pairs = 2, .sounds = 1, .programs = 2};
constexpr MultiHitMember kMember = {
    .dims = true,
    .dim = 0.3f,
    .reload = 27,
    .restoreFrames = 60,
    .motion = kMultiHitNoMotion,
    .slot = kMultiHitSlotD,
};
}  // namespace

MULTI_HIT_EFFECT(kRow, ego_member::kShapePrograms, kMember)
