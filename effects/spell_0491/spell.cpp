// Effect 0491: a Bezier shot from every character of the host's shot hit
// list back to the caster, 25 frames apart, then caster motion 106; the burst
// at the caster follows the hit amount the host writes through the fourth
// argument of TargetGetHitAmount.
#include "effects/families/bezier_shot/bezier_shot.h"

namespace {

constexpr BezierShotForms kForms = {.frame = {.member = 491, .start = OnLoadedStart::A},
                                    .perHit = 1,
                                    .launchProgram = 0,
                                    .impactPrograms = {1, 2, 2},
                                    .amount = ShotAmount::HitAmountFourth,
                                    .sparkRiseFrom = 1.5f,
                                    .sparkRiseFactor = 0.5f,
                                    .sparkAccelerationY = 0.0f,
                                    .fadeBackDelay = 0};

}  // namespace

BEZIER_SHOT_MEMBER(kForms);
