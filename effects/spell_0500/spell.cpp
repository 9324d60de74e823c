// Effect 0500: the multi-hit effect; it keeps the scene's colours; no dim; hits 0.5 s into each slot; caster
// motion 106 after the last hit, waited for.
#include "effects/families/multi_hit/multi_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 500, .pairs = 2, .sounds = 1, .programs = 2, .gate = EgoGateForm::NoWait};
constexpr MultiHitMember kMember = {
    .dims = false,
    .dim = 1.0f,
    .reload = 17,
    .restoreFrames = 0,
    .motion = 106,
    .slot = kMultiHitSlotE,
};
}  // namespace

MULTI_HIT_EFFECT(kRow, ego_member::kModelPrograms, kMember)
