// Effect 0135: one Bezier shot from the first target back to the caster,
// with falling sparks; the burst at the caster follows the caster's share of
// the hits the host reports.
#include "effects/families/bezier_shot/bezier_shot.h"

namespace {

constexpr BezierShotForms kForms = {.frame = {.member = 135, .start = OnLoadedStart::A, .loadFlag = 1},
                                    .perHit = 0,
                                    .launchProgram = 0,
                                    .impactPrograms = {1, 2, 2},
                                    .amount = ShotAmount::HitCountShare,
                                    .sparkRiseFrom = 1.0f,
                                    .sparkRiseFactor = 0.4f,
                                    .sparkAccelerationY = -0.02f,
                                    .fadeBackDelay = 54};

}  // namespace

BEZIER_SHOT_MEMBER(kForms);
