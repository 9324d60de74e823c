// Effect 0539: a beacon shown twice at a fixed point (table A, on host
// signal 0), and on table B (signal 1) the switch of the whole particle
// manager to a second resource package and its own program table, whose
// first program then plays at a second point. A beacon still running when
// table B reaches frame 31 ends there, the frame before the switch. Signal
// 2 flushes both tables and ends the effect.
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageComposition{},
                MakePppTable(ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor, ppp::pppDrawShape), 1,
                nullptr);
// The package the manager switches to.
TIMED_RESOURCES(Second, PackageComposition{},
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
                             ppp::pppDrawShape),
                1, nullptr);

constexpr int32_t kBeaconEndsAtB = 31;

constinit PppHostInstance BeaconRecords[2] = {}, FixedRecord = {};
constinit TimedCallbackState TableA = {}, TableB = {};

int BeaconStart(void* record) {
  TimedInstanceStart(record, 0, Vec4{977.0f, -31.0f, -1463.5f, 1.0f}, 0.0625f)->rotation[1] = 33792;
  return 1;
}

int BeaconStep(void* record) {
  const int running = TimedRowInstanceStep(record);
  return running != 0 && TableB.frame != kBeaconEndsAtB ? 1 : 0;
}

// The package in use becomes the second one: prepared, loaded and flushed,
// its program set bound to its own table and the manager initialised again
// on the same buffer; its first program starts in the fixed record.
int SwitchStart(void* record) {
  void* package = &Second.package;
  Host::EffectSetOption(1);
  Host::ResourcePackagePrepare(package);
  Host::ResourceLoadRange(package, 0, 1000, kFrameResourceGroup);
  Host::ResourceGroupFlush(kFrameResourceGroup);
  TimedManagerBind(package, Second.table.entry, kTimedManagerSize);
  TimedInstanceStart(record, 0, Vec4{1153.0f, -30.0f, -1444.0f, 1.0f}, 0.1f);
  return 1;
}

constinit const TimedCallbackRow kRowsA[] = {
    {0, kTimedUntilDone, &BeaconStart, &BeaconStep, &TimedRowInstanceReleaseStarted, &BeaconRecords[0]},
    {200, kTimedUntilDone, &BeaconStart, &BeaconStep, &TimedRowInstanceReleaseStarted, &BeaconRecords[1]},
};
constinit const TimedCallbackRow kRowsB[] = {
    {32, kTimedUntilDone, &SwitchStart, &InstanceStepFixed<&FixedRecord>, &InstanceReleaseFixed<&FixedRecord>,
     &FixedRecord},
};

int Start(EffectHandle handle) {
  Host::EffectSetOption(0);
  TimedTableStartSequence(handle, TimedStartForm{});
  TimedCallbackSetup(&TableA, kRowsA, 2);
  TimedCallbackSetup(&TableB, kRowsB, 1);
  return 1;
}

constexpr TimedMultiTableForm kDraw = {.tables = {&TableA, &TableB}, .runSignal = {0, 1}, .count = 2, .endSignal = 2};

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &WorkAreaFreeEnd, &FrameStartupWait,
                           &TimedMultiTableDraw<kDraw>);
