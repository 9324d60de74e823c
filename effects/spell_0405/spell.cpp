// Effect 0405: the per-target sequential effect; a target every 8 frames without hits; the scene dimmed
// meanwhile.
#include "effects/families/sequential_hit/sequential_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 405, .pairs = 2, .sounds = 1, .programs = 1};
constexpr SequentialHitMember kMember = {.dims = true, .listed = false, .start = 100, .interval = 15,
                                         .report = SequentialHitReport::None,
                                         .position = SequentialHitPosition::Point, .k = 0.3f};
}  // namespace

SEQUENTIAL_HIT_EFFECT(kRow, ego_member::kTail3Programs, kMember)
