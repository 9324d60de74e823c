// Effect 0527: one program riding on bone 43 of fixed host actor 0 from
// table frame 62 until it finishes. Host-signalled: signal 0 runs the
// table, signal 1 flushes it and ends the effect. Its draw routine does
// nothing while the scene is paused; the row reads the camera itself.
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"

namespace {

TIMED_RESOURCES(Resources, PackageComposition{},
                MakePppTable(ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor, ppp::pppDrawShape), 1,
                nullptr);

constexpr int32_t kBone = 43;

constinit PppHostInstance Record = {};
constinit void* Actor = nullptr;

int BoneStart(void* record) {
  TimedInstanceStart(record, 0, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, 0.14f);
  return 1;
}

int BoneStep(void* record) {
  PppMakeCurrent(&EffectPppManager);
  Host::CameraGetProjectionMatrix(ProjectionMatrix);
  Host::CameraGetViewMatrix(ViewMatrix);
  PppHostInstance* r = static_cast<PppHostInstance*>(record);
  Vec4 at = {};
  Host::ActorGetBonePosition(Actor, kBone, nullptr, &at);
  r->position.x = at.x, r->position.y = at.y, r->position.z = at.z;
  return TimedRowInstanceStep(record);
}

constinit const TimedCallbackRow kRows[] = {
    {62, kTimedUntilDone, &BoneStart, &BoneStep, &InstanceReleaseFixed<&Record>, &Record},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.managerSize = 0x100000});
  Actor = Host::ActorLookup(0);
  TimedCallbackSetup(&GlobalTimedCallbacks, kRows, 1);
  return 1;
}

int Draw() {
  if (Host::SceneIsRunning() == 0 || FrameLoaded == 0) return 0;
  *PppStepState = PppStepBuffer;
  if (Host::EffectSignalTest(0) != 0) TimedCallbackStepGlobal();
  if (Host::EffectSignalTest(1) != 0) {
    TimedCallbackFlushGlobal();
    Host::EffectReportFinished(CurrentEffectHandle);
    return 1;
  }
  FrameDrawCount += 1;
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &WorkAreaFreeEnd, &FrameStartupWait, &Draw);
