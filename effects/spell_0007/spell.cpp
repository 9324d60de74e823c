// Effect 0007: the per-target sequential effect; a target every 16 frames at its reference point, moved and
// sized by its body width.
#include "effects/families/sequential_hit/sequential_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 7, .pairs = 2, .sounds = 1, .programs = 1};
constexpr SequentialHitMember kMember = {.dims = false, .listed = false, .start = 100, .interval = 30,
                                         .report = SequentialHitReport::None,
                                         .position = SequentialHitPosition::RefRaised, .k = 0.0f};
}  // namespace

SEQUENTIAL_HIT_EFFECT(kRow, ego_member::kTail2Programs, kMember)
