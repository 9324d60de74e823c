// Effect 0684: the multi-hit effect; it dims the scene to 0.3; hits 0.9 s into each slot, programs by the
// target's size.
#include "effects/families/multi_hit/multi_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 684, .pairs = 2, .sounds = 1, .programs = 2};
constexpr MultiHitMember kMember = {true, 0.3f, 27, 60, kMultiHitNoMotion, kMultiHitSlotD};
}  // namespace

MULTI_HIT_EFFECT(kRow, ego_member::kShapePrograms, kMember)
