// Effect 0330: a short effect; one burst per character of the host's list, every 13 frames, each character hit
// with its burst's third particle; the third program set of its package.
#include "effects/families/short_effect/short_effect.h"

namespace {
constexpr ego_member::Row kRow = {.number = 330, .pairs = 2, .sounds = 1, .programs = 1, .sets = 3,
                                  .programSetItem = 2};
}  // namespace

SHORT_EFFECT(kRow, ego_member::kShapePrograms,
             .form = ShortEffectForm::Visit, .k = 0.0f, .hitTime = 0.0f)
