// Effect 0133: the single shot of effect 0135 with its own launch program
// and impact program for small amounts.
#include "effects/families/bezier_shot/bezier_shot.h"

namespace {

constexpr BezierShotForms kForms = {.frame = {.member = 133, .start = OnLoadedStart::A, .loadFlag = 1},
                                    .perHit = 0,
                                    .launchProgram = 1,
                                    .impactPrograms = {0, 2, 2},
                                    .amount = ShotAmount::HitCountShare,
                                    .sparkRiseFrom = 1.0f,
                                    .sparkRiseFactor = 0.4f,
                                    .sparkAccelerationY = -0.02f,
                                    .fadeBackDelay = 54};

}  // namespace

BEZIER_SHOT_MEMBER(kForms);
