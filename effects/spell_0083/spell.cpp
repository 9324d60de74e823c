// Effect 0083: the single-target effect at point 17 of the first target; particle program 3, the hit at 0.25 s.
#include "effects/families/single_target/single_target.h"

namespace {
constexpr ego_member::Row kRow = {.number = 83, .pairs = 3, .sounds = 2, .programs = 4};
}  // namespace

SINGLE_TARGET_EFFECT(kRow, ego_member::kTail3Programs,
                     .soundBank = true, .colourDim = {0.5f, 0.5f, 0.5f, 1.0f},
                     .backgroundDim = {0.5f, 0.5f, 0.5f, 0.5f}, .largeTest = false, .program = 3, .programLarge = 3,
                     .k = 1.0f, .kLarge = 1.0f, .secondSound = true, .hitTime = 0.25f, .hitTimeLarge = 0.25f,
                     .restoreTime = 1.0f, .form = SingleTargetForm::Standard)
