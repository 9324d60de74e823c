// Effect 0621: the multi-hit effect; it dims the scene to 0.5; hits 0.5 s into each slot, the particle at the
// target's height unless it is large.
#include "effects/families/multi_hit/multi_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 621, .pairs = 2, .sounds = 1, .programs = 1};
constexpr MultiHitMember kMember = {
    .dims = true,
    .dim = 0.5f,
    .reload = 20,
    .restoreFrames = 40,
    .motion = kMultiHitNoMotion,
    .slot = kMultiHitSlotF,
};
}  // namespace

MULTI_HIT_EFFECT(kRow, ego_member::kModelPrograms, kMember)
