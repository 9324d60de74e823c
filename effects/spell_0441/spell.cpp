// Effect 0441: the multi-hit effect; it dims the scene to 0.3; hits 0.9 s into each slot, programs by the
// target's size; caster motion 114 after the last hit.
#include "effects/families/multi_hit/multi_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 441, .pairs = 4, .sounds = 1, .programs = 2, .gate = EgoGateForm::NoWait};
constexpr MultiHitMember kMember = {
    .dims = true,
    .dim = 0.3f,
    .reload = 27,
    .restoreFrames = 60,
    .motion = 114,
    .slot = kMultiHitSlotD,
};
}  // namespace

MULTI_HIT_EFFECT(kRow, ego_member::kTail3Programs, kMember)
