// Effect 0555: the projectile bank playing P3: a rain of twelve shots at the
// first target, each bouncing away after its hit.
#include "effects/families/projectile/projectile.h"

namespace {
constexpr ProjectileRow kRow = {
    .sequence = {kProgramP3, kProgramP1, kProgramP4, kProgramP2},
    .p1Cells = {0, 1, 2, 3},
    .p4Cells = {0, 1, 2},
    .model = &DrawProjectileModelAltMatrix,
    .ribbon = &ProjectileRibbonViewShared,
    .rainBegin = &ProjectileRainBeginHidden,
};
}  // namespace

PROJECTILE_MEMBER('0', '5', '5', '5', kRow);
