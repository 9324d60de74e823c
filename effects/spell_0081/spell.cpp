// Effect 0081: a short effect; one particle and two sounds at the first target, all targets hit at 0.5 s.
#include "effects/families/short_effect/short_effect.h"

namespace {
constexpr ego_member::Row kRow = {.number = 81, .pairs = 2, .sounds = 2, .programs = 1};
}  // namespace

SHORT_EFFECT(kRow, ego_member::kShapePrograms,
             .form = ShortEffectForm::PointHit, .k = 1.1f, .hitTime = 0.5f)
