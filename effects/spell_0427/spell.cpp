// Effect 0427: the per-target sequential effect; a target every 8 frames without hits, at full size; the scene
// dimmed meanwhile.
#include "effects/families/sequential_hit/sequential_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 427, .pairs = 3, .sounds = 1, .programs = 1};
constexpr SequentialHitMember kMember = {.dims = true, .listed = false, .start = 100, .interval = 15,
                                         .report = SequentialHitReport::None,
                                         .position = SequentialHitPosition::Point, .k = 1.0f};
}  // namespace

SEQUENTIAL_HIT_EFFECT(kRow, ego_member::kTail2Programs, kMember)
