// Effect 0077: a short effect; a burst of four particles at the first target, all targets hit with the third and
// the fourth; the second program set of its package.
#include "effects/families/short_effect/short_effect.h"

namespace {
constexpr ego_member::Row kRow = {.number = 77, .pairs = 2, .sounds = 2, .programs = 1, .sets = 2,
                                  .programSetItem = 1, .workSize = 0x200000};
}  // namespace

SHORT_EFFECT(kRow, ego_member::kTail2Programs,
             .form = ShortEffectForm::PointBurst, .k = 0.0f, .hitTime = 0.0f)
