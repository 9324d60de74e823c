// Effect 0490: one flare at a fixed point, turned about y, from table frame
// 40 until its program finishes. Host-signalled: signal 0 runs the table,
// signal 1 flushes it and ends the effect. Its start-up wait goes on while
// the scene is paused.
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageComposition{},
                MakePppTable(ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor, ppp::pppDrawShape), 1,
                nullptr);

constinit PppHostInstance Record = {};

int FlareStart(void* record) {
  TimedInstanceStart(record, 0, Vec4{76.98819f, 1.879391f, 289.6596f, 1.0f}, 0.121002f)->rotation[1] = -19968;
  return 1;
}

constinit const TimedCallbackRow kRows[] = {
    {40, kTimedUntilDone, &FlareStart, &InstanceStepFixed<&Record>, &InstanceReleaseFixed<&Record>, &Record},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{});
  TimedCallbackSetup(&GlobalTimedCallbacks, kRows, 1);
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &WorkAreaFreeEnd, &FrameStartupWaitNoScene,
                           &TimedTableSignalDraw);
