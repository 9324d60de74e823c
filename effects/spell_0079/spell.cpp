// Effect 0079: a short effect; one small particle and two sounds at the first target, all targets hit at 0.12 s.
#include "effects/families/short_effect/short_effect.h"

namespace {
constexpr ego_member::Row kRow = {.number = 79, .pairs = 2, .sounds = 2, .programs = 1};
}  // namespace

SHORT_EFFECT(kRow, ego_member::kModelPrograms,
             .form = ShortEffectForm::PointHit, .k = 0.2f, .hitTime = 0.12f)
