// Effect 0096: the single-target effect at point 17 of the first target; the first target's size picks the
// program; the hit at 0.95 s.
#include "effects/families/single_target/single_target.h"

namespace {
constexpr ego_member::Row kRow = {.number = 96, .pairs = 2, .sounds = 2, .programs = 2, .workSize = 0x200000};
}  // namespace

SINGLE_TARGET_EFFECT(kRow, ego_member::kTail3Programs,
                     .soundBank = true, .colourDim = {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f},
                     .backgroundDim = {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}, .largeTest = true,
                     .program = 0, .programLarge = 1, .k = 1.0f, .kLarge = 1.0f, .secondSound = true,
                     .hitTime = 0.95f, .hitTimeLarge = 0.95f, .restoreTime = 2.0f,
                     .form = SingleTargetForm::Standard)
