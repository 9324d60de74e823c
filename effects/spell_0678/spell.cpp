// Effect 0678: the multi-hit effect; it dims the scene to 0.3; hits 0.7 s into each slot, particle program 1.
#include "effects/families/multi_hit/multi_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 678, .pairs = 2, .sounds = 1, .programs = 2};
constexpr MultiHitMember kMember = {
    .dims = true,
    .dim = 0.3f,
    .reload = 28,
    .restoreFrames = 60,
    .motion = kMultiHitNoMotion,
    .slot = kMultiHitSlotB,
};
}  // namespace

MULTI_HIT_EFFECT(kRow, ego_member::kModelPrograms, kMember)
