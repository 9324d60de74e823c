// Effect 0412: the multi-hit effect; it dims the scene to 0.5; each hit reported as its slot starts; caster
// motion 106 after the last hit.
#include "effects/families/multi_hit/multi_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 412, .pairs = 2, .sounds = 1, .programs = 1, .gate = EgoGateForm::NoWait};
constexpr MultiHitMember kMember = {
    .dims = true,
    .dim = 0.5f,
    .reload = 20,
    .restoreFrames = 40,
    .motion = 106,
    .slot = kMultiHitSlotC,
};
}  // namespace

MULTI_HIT_EFFECT(kRow, ego_member::kShapePrograms, kMember)
