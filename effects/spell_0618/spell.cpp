// Effect 0618: the multi-hit effect; it dims the scene to 0.5; hits a quarter second into each slot; the fourth
// program set of its package.
#include "effects/families/multi_hit/multi_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 618, .pairs = 4, .sounds = 1, .programs = 1, .sets = 4,
                                  .programSetItem = 3};
constexpr MultiHitMember kMember = {
    .dims = true,
    .dim = 0.5f,
    .reload = 22,
    .restoreFrames = 40,
    .motion = kMultiHitNoMotion,
    .slot = kMultiHitSlotG,
};
}  // namespace

MULTI_HIT_EFFECT(kRow, ego_member::kTail2Programs, kMember)
