// Effect 0439: the multi-hit effect; it dims the scene to 0.3; two-particle slots whose hit comes one second in,
// with a burst above the point; caster motion 114 after the last hit.
#include "effects/families/multi_hit/multi_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 439, .pairs = 3, .sounds = 1, .programs = 3, .gate = EgoGateForm::NoWait};
constexpr MultiHitMember kMember = {
    .dims = true,
    .dim = 0.3f,
    .reload = 28,
    .restoreFrames = 60,
    .motion = 114,
    .slot = kMultiHitSlotA,
};
}  // namespace

MULTI_HIT_EFFECT(kRow, ego_member::kTail2Programs, kMember)
