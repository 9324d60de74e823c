// A small host-signalled timed-table effect, for the frame's tests: its
// table runs while the host holds signal 0 and is flushed, with the end
// report, once the host holds signal 1.
//
// The table: from frame 0 a particle program that lives as long as it runs;
// a three-frame row from frame 5 with a sound at its start and its end; from
// frame 40 a second program; and a row that never ends by itself, whose end
// (by the flush) plays a sound. Rows a flush ends before their start frame
// release nothing.
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageCounts({{6, 3}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppDrawShape), 2, nullptr);

constinit PppHostInstance FirstRecord = {}, LaterRecord = {};

int FirstStart(void* record) {
  TimedInstanceStart(record, 0, Vec4{0.0f, -10.0f, 30.0f, 1.0f}, 0.5f);
  return 1;
}

int LaterStart(void* record) {
  TimedInstanceStart(record, 1, Vec4{5.0f, -10.0f, 30.0f, 1.0f}, 0.25f);
  return 1;
}

int Sound(int32_t k) {
  Host::SoundPlay(TimedSounds[k], 64, 256);
  return 1;
}
int OpeningSound(void*) { return Sound(0); }
int ClosingSound(void*) { return Sound(1); }
int FlushSound(void*) { return Sound(2); }

constexpr TimedCallbackRow kRows[] = {
    {0, kTimedUntilDone, &FirstStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &FirstRecord},
    {5, 3, &OpeningSound, nullptr, &ClosingSound, nullptr},
    {40, kTimedUntilDone, &LaterStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &LaterRecord},
    {0, kTimedUntilDone, nullptr, &RowReturnOne, &FlushSound, nullptr},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.sounds = 3});
  TimedCallbackSetup(&GlobalTimedCallbacks, kRows, sizeof kRows / sizeof kRows[0]);
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &WorkAreaFreeEnd, &FrameStartupWait,
                           &TimedTableSignalDraw);
