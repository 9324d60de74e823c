// Effect 0332: the per-target sequential effect; the characters of the host's list, one every 13 frames from the
// second frame, each hit as it starts.
#include "effects/families/sequential_hit/sequential_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 332, .pairs = 2, .sounds = 1, .programs = 1};
constexpr SequentialHitMember kMember = {.dims = false, .listed = true, .start = 25, .interval = 25,
                                         .report = SequentialHitReport::AtStart,
                                         .position = SequentialHitPosition::Point, .k = 0.3f};
}  // namespace

SEQUENTIAL_HIT_EFFECT(kRow, ego_member::kShapePrograms, kMember)
