// Effect 0293: one program at a fixed far point from table frame 5 until it
// finishes. Host-signalled (signal 0 runs the table, signal 1 flushes it and
// ends the effect); the work blocks are the plug-in's own.
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageComposition{},
                MakePppTable(ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor, ppp::pppDrawShape), 1,
                nullptr);

constinit PppHostInstance Record = {};

int GlowStart(void* record) {
  TimedInstanceStart(record, 0, Vec4{393.807f, -300.0f, 3130.027f, 1.0f}, 0.264999f);
  return 1;
}

constinit const TimedCallbackRow kRows[] = {
    {5, kTimedUntilDone, &GlowStart, &TimedRowInstanceStep, &InstanceReleaseFixed<&Record>, &Record},
};

constexpr FrameTableStartForm kStart = {TimedStaticBlockArea, TimedStaticBlockArea + kTimedBlockSize, kRows};

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G9, &FrameTableStart<kStart>, nullptr, &FrameStartupWait,
                           &TimedTableSignalDraw);
