// Effect 0496: 23 sparks of random size scattered over fixed points (table
// A), a ring of eight programs around a core (table B) and five pillars with
// two caps (table C), all on host signal 0; signal 1 flushes the three
// tables and ends the effect. Its start-up wait goes on while the scene is
// paused.
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

// Starts 39 program instances at fixed points from three timed tables. Start ties each table's
// state to its constant rows; after that the draw routine runs the tables on the host's signals,
// and the rows supply the start, step and release routines with the record they work on. A start
// routine finds its point from the record's place in its array, so a row carries no position. The
// records and the three table states are the shared state, with one record for each row.
TIMED_RESOURCES(Resources, PackageComposition{},
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppPoint, ppp::pppAngle,
                             ppp::pppScale, ppp::pppColor, ppp::pppDrawShape),
                7, nullptr);

// These counts size both the point lists and the record arrays, so an index valid in one is valid
// in the other.
constexpr int32_t kSparks = 23, kRing = 8, kPillars = 5, kCaps = 2;

constexpr Vec4 kSparkPoints[kSparks] = {
    {-222, -26, 169, 1}, {-195, -20, 190, 1}, {-174, -17, 161, 1}, {-192, -12, 145, 1}, {-217, -17, 167, 1},
    {-207, -27, 180, 1}, {-194, -27, 185, 1}, {-211, -14, 154, 1}, {-171, -14, 155, 1}, {-183, -5, 142, 1},
    {-195, -5, 142, 1},  {-176, -5, 178, 1},  {-178, -11, 189, 1}, {-195, -11, 189, 1}, {-204, -21, 160, 1},
    {-213, -24, 172, 1}, {-209, -35, 154, 1}, {-185, -35, 136, 1}, {-207, -29, 180, 1}, {-179, -29, 173, 1},
    {-202, -19, 175, 1}, {-205, -16, 152, 1}, {-211, -31, 168, 1}};
constexpr Vec4 kRingPoints[kRing] = {
    {-195.8557f, -9.31464f, 177.9468f, 1.0f},  {-200.8557f, -18.31464f, 144.9468f, 1.0f},
    {-213.8557f, -20.31464f, 167.9468f, 1.0f}, {-187.8557f, -10.31464f, 190.9468f, 1.0f},
    {-169.8557f, -14.31464f, 157.9468f, 1.0f}, {-192.8557f, -10.31464f, 136.9468f, 1.0f},
    {-203.8557f, -15.31464f, 154.9468f, 1.0f}, {-156.8557f, -20.31464f, 137.9468f, 1.0f}};
// The last two points are equal: pillar 4 starts at frame 176 where pillar 3 started at 135, at a
// smaller scale.
constexpr Vec4 kPillarPoints[kPillars] = {
    {-168, -5, 170, 1}, {-166, -4, 151, 1}, {-168, -4.5f, 160, 1}, {-164, -5, 147, 1}, {-164, -5, 147, 1}};
constexpr Vec4 kCapPoints[kCaps] = {{-204, -5.5f, 173, 1}, {-188, -5.5f, 151, 1}};
constexpr Vec4 kCorePoint = {-179.0f, -10.0f, 152.0f, 1.0f};

constinit PppHostInstance SparkRecords[kSparks] = {}, RingRecords[kRing] = {}, CoreRecord = {},
                          PillarRecords[kPillars] = {}, CapRecords[kCaps] = {};
constinit TimedCallbackState TableA = {}, TableB = {}, TableC = {};

// The index of a record in its array.
template <size_t N>
int32_t IndexIn(const PppHostInstance (&records)[N], const void* record) {
  // The subtraction counts elements, not bytes: &SparkRecords[5] gives 5. The record must lie in
  // the array passed in, so a row has to pair a start routine with a record from that routine's
  // own array.
  return static_cast<int32_t>(static_cast<const PppHostInstance*>(record) - records);
}

int SparkStart(void* record) {
  const int32_t k = IndexIn(SparkRecords, record);
  // The scale of 0 is only a placeholder, replaced below by the random one.
  PppHostInstance* r = TimedInstanceStart(record, 4, kSparkPoints[k], 0.0f);
  // Drawn once per start and used for x, y and z, so sparks differ in size but keep their
  // proportions.
  const float s = 0.1875f + TimedSpread(0.0625f);
  r->scale = Vec4{s, s, s, 1.0f};
  return 1;
}

int RingStart(void* record) {
  TimedInstanceStart(record, 3, kRingPoints[IndexIn(RingRecords, record)], 0.151501f);
  return 1;
}

int CoreStart(void* record) {
  TimedInstanceStart(record, 2, kCorePoint, 0.2718004f);
  return 1;
}

int PillarStart(void* record) {
  const int32_t k = IndexIn(PillarRecords, record);
  // Pillar 0 alone runs program 5 and pillar 4 alone is smaller: k = 4 gives program 6 at 0.13125,
  // k = 0 gives program 5 at 0.21875.
  TimedInstanceStart(record, k == 0 ? 5 : 6, kPillarPoints[k], k == 4 ? 0.13125f : 0.21875f);
  return 1;
}

int CapStart(void* record) {
  const int32_t k = IndexIn(CapRecords, record);
  // A cap's index is also its program number, so reordering the caps changes what they play. With
  // 2 for the core, 3 for the ring, 4 for the sparks and 5 and 6 for the pillars, programs 0 to 6
  // are all used.
  TimedInstanceStart(record, k, kCapPoints[k], k == 0 ? 0.1875f : 0.209501f);
  return 1;
}

// Fills in the columns that the rows of all three tables share, leaving the start frame, the start
// routine and the record to be given.
#define ROW(frame, start, record) \
  { frame, kTimedUntilDone, start, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, record }
// The record index picks the point, not the turn: sparks 0, 5, 10 and 15 come first, at frames 30
// to 39, and spark 1 follows at 50. Each of the 23 records appears once, so no two rows share an
// instance.
constinit const TimedCallbackRow kRowsA[kSparks] = {
    ROW(30, &SparkStart, &SparkRecords[0]),  ROW(32, &SparkStart, &SparkRecords[5]),
    ROW(37, &SparkStart, &SparkRecords[10]), ROW(39, &SparkStart, &SparkRecords[15]),
    ROW(50, &SparkStart, &SparkRecords[1]),  ROW(52, &SparkStart, &SparkRecords[6]),
    ROW(53, &SparkStart, &SparkRecords[11]), ROW(54, &SparkStart, &SparkRecords[16]),
    ROW(55, &SparkStart, &SparkRecords[2]),  ROW(57, &SparkStart, &SparkRecords[7]),
    ROW(58, &SparkStart, &SparkRecords[12]), ROW(60, &SparkStart, &SparkRecords[17]),
    ROW(62, &SparkStart, &SparkRecords[20]), ROW(63, &SparkStart, &SparkRecords[3]),
    ROW(64, &SparkStart, &SparkRecords[13]), ROW(65, &SparkStart, &SparkRecords[18]),
    ROW(67, &SparkStart, &SparkRecords[21]), ROW(68, &SparkStart, &SparkRecords[8]),
    ROW(69, &SparkStart, &SparkRecords[4]),  ROW(70, &SparkStart, &SparkRecords[9]),
    ROW(71, &SparkStart, &SparkRecords[14]), ROW(72, &SparkStart, &SparkRecords[19]),
    ROW(73, &SparkStart, &SparkRecords[22])};
// Rows are not in frame order: the core at 95 is listed before the ring, whose programs start one
// frame apart from 90 to 97. The core therefore starts on the same frame as ring program 5.
constinit const TimedCallbackRow kRowsB[] = {
    ROW(95, &CoreStart, &CoreRecord),       ROW(90, &RingStart, &RingRecords[0]), ROW(91, &RingStart, &RingRecords[1]),
    ROW(92, &RingStart, &RingRecords[2]),   ROW(93, &RingStart, &RingRecords[3]), ROW(94, &RingStart, &RingRecords[4]),
    ROW(95, &RingStart, &RingRecords[5]),   ROW(96, &RingStart, &RingRecords[6]), ROW(97, &RingStart, &RingRecords[7])};
constinit const TimedCallbackRow kRowsC[] = {
    ROW(110, &PillarStart, &PillarRecords[0]), ROW(100, &PillarStart, &PillarRecords[1]),
    ROW(120, &PillarStart, &PillarRecords[2]), ROW(135, &PillarStart, &PillarRecords[3]),
    ROW(176, &PillarStart, &PillarRecords[4]), ROW(180, &CapStart, &CapRecords[0]),
    ROW(210, &CapStart, &CapRecords[1])};
#undef ROW

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{});
  TimedCallbackSetup(&TableA, kRowsA, kSparks);
  // The count comes from the array itself, so it follows when a row is added or removed; table A's
  // is kSparks, which also sizes its row array.
  TimedCallbackSetup(&TableB, kRowsB, sizeof kRowsB / sizeof kRowsB[0]);
  TimedCallbackSetup(&TableC, kRowsC, sizeof kRowsC / sizeof kRowsC[0]);
  return 1;
}

// The entries of tables and runSignal go together by position, and count has to match them. All
// three tables wait on signal 0, so their start frames can be compared with one another.
constexpr TimedMultiTableForm kDraw = {
    .tables = {&TableA, &TableB, &TableC},
    .runSignal = {0, 0, 0},
    .count = 3,
    .endSignal = 1,
};

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &WorkAreaFreeEnd, &FrameStartupWaitNoScene,
                           &TimedMultiTableDraw<kDraw>);
