// Effect 0094: the single-target effect at point 17 of the first target; a burst at the hit and a late particle
// below the first; the first target's size picks the program, the scale and the hit moment.
#include "effects/families/single_target/single_target.h"

namespace {
constexpr ego_member::Row kRow = {.number = 94, .pairs = 3, .sounds = 2, .programs = 4};
}  // namespace

SINGLE_TARGET_EFFECT(kRow, ego_member::kTail2Programs,
                     .soundBank = true, .colourDim = {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f},
                     .backgroundDim = {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}, .largeTest = true,
                     .program = 0, .programLarge = 3, .k = 0.24f, .kLarge = 0.96f, .secondSound = true,
                     .hitTime = 1.0f, .hitTimeLarge = 1.3f, .restoreTime = 2.0f, .form = SingleTargetForm::BurstLate)
