// Effect 0414: the multi-hit effect; it dims the scene to 0.5; hits 0.5 s into each slot, programs by the
// target's size; caster motion 106 after the last hit.
#include "effects/families/multi_hit/multi_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 414, .pairs = 3, .sounds = 1, .programs = 2, .gate = EgoGateForm::NoWait};
constexpr MultiHitMember kMember = {
    .dims = true,
    .dim = 0.5f,
    .reload = 20,
    .restoreFrames = 40,
    .motion = 106,
    .slot = kMultiHitSlotE,
};
}  // namespace

MULTI_HIT_EFFECT(kRow, ego_member::kShapePrograms, kMember)
