// Effect 0402: the per-target sequential effect; a target every 13 frames, each hit 11 frames after its start;
// the scene dimmed meanwhile.
#include "effects/families/sequential_hit/sequential_hit.h"

namespace {
constexpr ego_member::Row kRow = {.number = 402, .pairs = 2, .sounds = 1, .programs = 1};
constexpr SequentialHitMember kMember = {.dims = true, .listed = false, .start = 100, .interval = 25,
                                         .report = SequentialHitReport::AfterStart,
                                         .position = SequentialHitPosition::Point, .k = 0.17f};
}  // namespace

SEQUENTIAL_HIT_EFFECT(kRow, ego_member::kShapePrograms, kMember)
