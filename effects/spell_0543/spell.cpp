// Effect 0543: the projectile bank playing P1 in variant 0: the attachment
// thrown at every target, trailing a ribbon, its recorded draw replayed at
// each projectile.
#include "effects/families/projectile/projectile.h"

namespace {
constexpr ProjectileRow kRow = {
    .sequence = {kProgramP1, kProgramP3, kProgramP4, kProgramP2},
    .p1Cells = {0, 1, 2, 3},
    .p4Cells = {0, 1, 2},
    .model = &DrawProjectileModelReplay,
    .ribbon = &ProjectileRibbonProjected,
    .rainBegin = &ProjectileRainBegin,
};
}  // namespace

PROJECTILE_MEMBER('0', '5', '4', '3', kRow);
