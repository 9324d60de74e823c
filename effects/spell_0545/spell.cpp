// Effect 0545: the projectile bank playing P1 in variant 3: the attachment
// thrown at every target with a flight instance, the attachment model moved
// by its matrix.
#include "effects/families/projectile/projectile.h"

namespace {
constexpr ProjectileRow kRow = {
    .sequence = {kProgramP1, kProgramP3, kProgramP4, kProgramP2},
    .p1Cells = {3, 0, 1, 2},
    .p4Cells = {0, 1, 2},
    .model = &DrawProjectileModelMatrix,
    .ribbon = &ProjectileRibbonViewKeyed,
    .rainBegin = &ProjectileRainBegin,
};
}  // namespace

PROJECTILE_MEMBER('0', '5', '4', '5', kRow);
