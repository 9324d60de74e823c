// Effect 0676: the multi-hit effect; it dims the scene to 0.5; each hit reported as its slot starts.
#include "effects/families/multi_hit/multi_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 676, .pairs = 2, .sounds = 1, .programs = 1};
constexpr MultiHitMember kMember = {
    .dims = true,
    .dim = 0.5f,
    .reload = 20,
    .restoreFrames = 40,
    .motion = kMultiHitNoMotion,
    .slot = kMultiHitSlotC,
};
}  // namespace

MULTI_HIT_EFFECT(kRow, ego_member::kShapePrograms, kMember)
