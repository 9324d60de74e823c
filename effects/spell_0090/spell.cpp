// Effect 0090: the single-target effect at point 17 of the first target; sound 1 at once and sound 0 at 0.1 s,
// the hit at 0.8 s.
#include "effects/families/single_target/single_target.h"

namespace {
constexpr ego_member::Row kRow = {.number = 90, .pairs = 2, .sounds = 2, .programs = 1};
}  // namespace

SINGLE_TARGET_EFFECT(kRow, ego_member::kModelPrograms,
                     .soundBank = true, .colourDim = {0.5f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f},
                     .backgroundDim = {0.5f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}, .largeTest = false,
                     .program = 0, .programLarge = 0, .k = 0.9f, .kLarge = 0.9f, .secondSound = true,
                     .hitTime = 0.8f, .hitTimeLarge = 0.8f, .restoreTime = 2.0f, .form = SingleTargetForm::LateSound)
