// Effect 0292: one program at a fixed far point, started at table frame 200
// and started again each time it finishes, until the host's end signal.
// Host-signalled (signal 0 runs the table, signal 1 flushes it and ends the
// effect); the work blocks are the plug-in's own.
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageComposition{},
                MakePppTable(ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor, ppp::pppDrawShape), 1,
                nullptr);

constexpr int32_t kProgram = 0;

constinit PppHostInstance Record = {};

int GlowStart(void* record) {
  TimedInstanceStart(record, kProgram, Vec4{840.807f, -330.511f, 2760.027f, 1.0f}, 0.261999f);
  return 1;
}

int GlowStep(void* record) { return TimedInstanceStepLooping(record, kProgram); }

constinit const TimedCallbackRow kRows[] = {
    {200, kTimedUntilDone, &GlowStart, &GlowStep, &InstanceReleaseFixed<&Record>, &Record},
};

constexpr FrameTableStartForm kStart = {TimedStaticBlockArea, TimedStaticBlockArea + kTimedBlockSize, kRows};

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G9, &FrameTableStart<kStart>, nullptr, &FrameStartupWait,
                           &TimedTableSignalDraw);
