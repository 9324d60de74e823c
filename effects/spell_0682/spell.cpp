// Effect 0682: the multi-hit effect; it dims the scene to 0.3; two-particle slots whose hit comes one second in,
// with a burst above the point.
#include "effects/families/multi_hit/multi_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 682, .pairs = 3, .sounds = 1, .programs = 3};
constexpr MultiHitMember kMember = {
    .dims = true,
    .dim = 0.3f,
    .reload = 28,
    .restoreFrames = 60,
    .motion = kMultiHitNoMotion,
    .slot = kMultiHitSlotA,
};
}  // namespace

MULTI_HIT_EFFECT(kRow, ego_member::kTail2Programs, kMember)
