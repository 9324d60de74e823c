// Effect 0498: an orb and a dot beside it at fixed points, both from table
// frame 60 until their programs finish. Host-signalled: signal 0 runs the
// table, signal 1 flushes it and ends the effect.
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageComposition{},
                MakePppTable(ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor, ppp::pppDrawShape), 2,
                nullptr);

constinit PppHostInstance OrbRecord = {}, DotRecord = {};

int OrbStart(void* record) {
  TimedInstanceStart(record, 0, Vec4{1.799998f, -7.79998f, -24.09946f, 1.0f}, 0.091498f);
  return 1;
}

int DotStart(void* record) {
  TimedInstanceStart(record, 1, Vec4{0.0f, -7.999999f, -26.20008f, 1.0f}, 0.011298f);
  return 1;
}

constinit const TimedCallbackRow kRows[] = {
    {60, kTimedUntilDone, &OrbStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &OrbRecord},
    {60, kTimedUntilDone, &DotStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &DotRecord},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{});
  TimedCallbackSetup(&GlobalTimedCallbacks, kRows, 2);
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &WorkAreaFreeEnd, &FrameStartupWait,
                           &TimedTableSignalDraw);
