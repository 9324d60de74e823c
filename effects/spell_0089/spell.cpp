// Effect 0089: the single-target effect at point 17 of the first target; one sound and no sound bank, the hit at
// 0.5 s.
#include "effects/families/single_target/single_target.h"

namespace {
constexpr ego_member::Row kRow = {.number = 89, .pairs = 2, .sounds = 1, .programs = 1, .workSize = 0x200000};
}  // namespace

SINGLE_TARGET_EFFECT(kRow, ego_member::kShapePrograms,
                     .soundBank = false, .colourDim = {0.5f, 0.5f, 0.5f, 1.0f},
                     .backgroundDim = {0.5f, 0.5f, 0.5f, 0.5f}, .largeTest = false, .program = 0, .programLarge = 0,
                     .k = 1.1f, .kLarge = 1.1f, .secondSound = false, .hitTime = 0.5f, .hitTimeLarge = 0.5f,
                     .restoreTime = 1.0f, .form = SingleTargetForm::Standard)
