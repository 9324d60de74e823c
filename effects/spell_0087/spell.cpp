// Effect 0087: the single-target effect at point 17 of the first target; the hit at 0.15 s, the restore at 1 s.
#include "effects/families/single_target/single_target.h"

namespace {
constexpr ego_member::Row kRow = {.number = 87, .pairs = 2, .sounds = 2, .programs = 1};
}  // namespace

SINGLE_TARGET_EFFECT(kRow, ego_member::kShapePrograms,
                     .soundBank = true, .colourDim = {0.5f, 0.5f, 0.5f, 1.0f},
                     .backgroundDim = {0.5f, 0.5f, 0.5f, 0.5f}, .largeTest = false, .program = 0, .programLarge = 0,
                     .k = 0.9f, .kLarge = 0.9f, .secondSound = true, .hitTime = 0.15f, .hitTimeLarge = 0.15f,
                     .restoreTime = 1.0f, .form = SingleTargetForm::Standard)
