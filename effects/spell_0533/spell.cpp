// Effect 0533: the free-model stage without a screen capture: the first
// target stays hidden to the end, the home position is the caster's at the
// start, and the bystanders vanish while the caster and the target stay.
#include "effects/families/free_model_stage/members.h"

namespace {

constexpr FreeModelShots kShots = {
    .openingAim = {0.0f, -15000.0f, 0.0f, 1.0f},
    .openingEye = {4000.0f, -7000.0f, -10000.0f, 1.0f},
    .openingMotion = false,
    .pivotScene = 0,
    .pivotNearEye = {-70.0f, -150.0f},
    .pivotEye = {-70.0f, -150.0f},
    .captureShot = false,
    .orbitResetScene = 0x24b0005,
    .camera = kEgoCamMatControlAcquire,
};
constexpr FreeModelTimeline kTimeline = {
    .homeRefresh = false,
    .orbitShotFrame = 45,
    .hiddenList = 16,
    .hiddenSpareCasterAndTarget = true,
    .liftScene = 0,
    .hideThroughChr = true,
};

}  // namespace

void Spell0533CameraProgram(EgoTaskContext* c) { FreeModelCameraProgram(c, kShots); }
void Spell0533MainProgram(EgoTaskContext* c) { FreeModelMainProgram(c, kTimeline); }

FREE_MODEL_STAGE_RESOURCES(533, 10);
FREE_MODEL_STAGE_MEMBER(&Spell0533CameraProgram, &Spell0533MainProgram);
