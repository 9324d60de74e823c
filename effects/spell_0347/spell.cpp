// Effect 0347: the shots of effect 0491 with the amount read through the
// third argument of TargetGetHitAmount and the impact programs of the small
// and the larger amounts swapped.
#include "effects/families/bezier_shot/bezier_shot.h"

namespace {

constexpr BezierShotForms kForms = {.frame = {.member = 347, .start = OnLoadedStart::A},
                                    .perHit = 1,
                                    .launchProgram = 0,
                                    .impactPrograms = {2, 1, 1},
                                    .amount = ShotAmount::HitAmountThird,
                                    .sparkRiseFrom = 1.5f,
                                    .sparkRiseFactor = 0.5f,
                                    .sparkAccelerationY = 0.0f,
                                    .fadeBackDelay = 0};

}  // namespace

BEZIER_SHOT_MEMBER(kForms);
