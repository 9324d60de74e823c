// Effect 0559: the projectile bank playing P2: a volley of three at the
// middle of the targets, the first striking them all.
#include "effects/families/projectile/projectile.h"

namespace {
constexpr ProjectileRow kRow = {
    .sequence = {kProgramP2, kProgramP1, kProgramP3, kProgramP4},
    .p1Cells = {0, 1, 2, 3},
    .p4Cells = {0, 1, 2},
    .model = &DrawProjectileModelAltMatrix,
    .ribbon = &ProjectileRibbonViewShared,
    .rainBegin = &ProjectileRainBegin,
};
}  // namespace

PROJECTILE_MEMBER('0', '5', '5', '9', kRow);
