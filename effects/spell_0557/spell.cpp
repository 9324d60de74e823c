// Effect 0557: the projectile bank playing P4 in variant 1: the attachment's
// particle-program flights at every target.
#include "effects/families/projectile/projectile.h"

namespace {
constexpr ProjectileRow kRow = {
    .sequence = {kProgramP4, kProgramP1, kProgramP3, kProgramP2},
    .p1Cells = {0, 1, 2, 3},
    .p4Cells = {1, 0, 2},
    .model = &DrawProjectileModelMatrix,
    .ribbon = &ProjectileRibbonViewShared,
    .rainBegin = &ProjectileRainBegin,
};
}  // namespace

PROJECTILE_MEMBER('0', '5', '5', '7', kRow);
