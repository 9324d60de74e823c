// Effect 0152: the free-model stage with its screen capture: the first
// target comes back into view filmed a second time through a capture
// camera, and the host's capture decides whether the shards fly.
#include "effects/families/free_model_stage/members.h"

namespace {

constexpr FreeModelShots kShots = {
    .openingAim = {0.0f, -12000.0f, 0.0f, 1.0f},
    .openingEye = {4000.0f, -5000.0f, -10000.0f, 1.0f},
    .openingMotion = true,
    .pivotScene = 0x2050000,
    .pivotNearEye = {-90.0f, -70.0f},
    .pivotEye = {-70.0f, -200.0f},
    .captureShot = true,
    .orbitResetScene = 0,
    .camera = kEgoCamMatAcquire,
};
constexpr FreeModelTimeline kTimeline = {
    .homeRefresh = true,
    .orbitShotFrame = 44,
    .hiddenList = 11,
    .hiddenSpareCasterAndTarget = false,
    .liftScene = 0x18b0046,
    .hideThroughChr = false,
};

}  // namespace

void Spell0152CameraProgram(EgoTaskContext* c) { FreeModelCameraProgram(c, kShots); }
void Spell0152MainProgram(EgoTaskContext* c) { FreeModelMainProgram(c, kTimeline); }

FREE_MODEL_STAGE_RESOURCES(152, 10);
FREE_MODEL_STAGE_MEMBER(&Spell0152CameraProgram, &Spell0152MainProgram);
