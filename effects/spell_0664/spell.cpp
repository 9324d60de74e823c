// Effect 0664: long-lived marks on bones of two fixed host actors: a mark
// laid flat under the second actor, spots, bursts and pairs, then two rings
// that last until the end (the first fades out after table frame 2960); and
// a glow under the first actor's foot. Table A runs while the host holds
// signal 0, table B while it holds signal 2; signal 1 ends the effect. The
// work blocks are the plug-in's own.
#include "effects/families/timed_table/bone_marks.h"
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

// Steps two tables of timed rows that start, move and release marks placed at bones of the actors
// in BoneMarkActors. Start sets up both tables, and Draw then steps each one in the frames where
// its own signal holds. A row hands its record to its start, step and release functions, and First
// tells from the record's address which of a pair it is, which picks the bone, actor, position or
// scale. RingStep also reads the frame counter of TableA, so the ring rows belong in that table.
TIMED_RESOURCES(Resources, PackageComposition{}, kBoneMarkPrograms, kBoneMarkProgramCount, nullptr);

constexpr int32_t kMarkProgram = 13, kSpotProgram = 3, kBurstProgram = 4, kPairProgram = 5, kFootProgram = 6;
constexpr int32_t kRingProgram = 13;
constexpr int32_t kMarkBone = 3;
constexpr int32_t kFadeAfter = 2960;
constexpr int16_t kFadeStep = 409;

constinit PppHostInstance MarkRecord = {}, SpotRecords[2] = {}, BurstRecords[2] = {}, PairRecords[2] = {},
                          RingRecords[2] = {}, FootRecord = {};
constinit TimedCallbackState TableA = {}, TableB = {};

void* Actor(int k) { return BoneMarkActors[k]; }
// Compares addresses, so it works only when the row's data pointer is an element of the array
// passed as pair; a record from elsewhere would count as the second one.
bool First(const void* record, const PppHostInstance* pair) { return record == &pair[0]; }

int MarkStart(void* record) {
  TimedInstanceStart(record, kMarkProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, 0.1f);
  return 1;
}
int MarkStep(void* record) { return BoneGroundStep(record, Actor(1), kMarkBone, kMarkProgram, true); }

int SpotStart(void* record) {
  TimedInstanceStart(record, kSpotProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, 0.127597f);
  return 1;
}
int SpotStep(void* record) {
  return BonePositionStep(record, Actor(0), First(record, SpotRecords) ? 186 : 190, kSpotProgram);
}

int BurstStart(void* record) {
  // The position is written on the record that the start call returns, so it has to come after
  // that call. From then on BurstStep works from bones 186 and 190, the same two the spots use.
  TimedInstanceStartHere(record, kBurstProgram, 0.157597f)->position =
      First(record, BurstRecords) ? Vec4{78.0f, 0.0f, 7.0f, 0.0f} : Vec4{85.0f, 0.0f, 8.0f, 1.0f};
  return 1;
}
int BurstStep(void* record) {
  return BoneGroundStep(record, Actor(0), First(record, BurstRecords) ? 186 : 190, kBurstProgram, false);
}

int PairStep(void* record) {
  return BoneGroundStep(record, Actor(First(record, PairRecords) ? 0 : 1), kMarkBone, kPairProgram, true);
}

int RingStart(void* record) {
  TimedInstanceStart(record, kRingProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f},
                     First(record, RingRecords) ? 0.076244f : 0.04942f);
  return 1;
}

// Ring 1 fades out after table frame 2960 and then ends.
int RingStep(void* record) {
  const bool first = First(record, RingRecords);
  // Each step past the limit takes 409 off the alpha, and a result below 1 returns 0 instead of
  // drawing. An alpha of 1000 would go to 591, then 182, then -227, ending the row on the third
  // step. The second ring skips this and stays until the flush.
  if (first && TableA.frame > kFadeAfter) {
    int16_t& alpha = TimedAlpha(record);
    alpha = static_cast<int16_t>(alpha - kFadeStep);
    if (alpha < 1) return 0;
  }
  return BoneGroundStep(record, Actor(first ? 0 : 1), kMarkBone, kRingProgram, true);
}

int FootStart(void* record) {
  TimedInstanceStart(record, kFootProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, 0.03545f);
  return 1;
}
int FootStep(void* record) { return BonePositionStep(record, Actor(0), kMarkBone, kFootProgram); }

// Start plus length makes the rows meet: both spots and both bursts run to 700 (600 + 100, 615 +
// 85, 640 + 60, 670 + 30), and the pairs run to 906 (680 + 226), where the rings take over.
// Changing one start means changing its length too.
constinit const TimedCallbackRow kRowsA[] = {
    {0, 550, &MarkStart, &MarkStep, &TimedRowInstanceReleaseStarted, &MarkRecord},
    {600, 100, &SpotStart, &SpotStep, &TimedRowInstanceReleaseStarted, &SpotRecords[1]},
    {615, 85, &SpotStart, &SpotStep, &TimedRowInstanceReleaseStarted, &SpotRecords[0]},
    {640, 60, &BurstStart, &BurstStep, &TimedRowInstanceReleaseStarted, &BurstRecords[0]},
    {670, 30, &BurstStart, &BurstStep, &TimedRowInstanceReleaseStarted, &BurstRecords[1]},
    {680, 226, &BoneMarkPairStart, &PairStep, &TimedRowInstanceReleaseStarted, &PairRecords[0]},
    {680, 226, &BoneMarkPairStart, &PairStep, &TimedRowInstanceReleaseStarted, &PairRecords[1]},
    {906, kTimedUntilDone, &RingStart, &RingStep, &TimedRowInstanceReleaseStarted, &RingRecords[0]},
    {906, kTimedUntilDone, &RingStart, &RingStep, &TimedRowInstanceReleaseStarted, &RingRecords[1]},
};
constinit const TimedCallbackRow kRowsB[] = {
    {23, kTimedUntilDone, &FootStart, &FootStep, &TimedRowInstanceReleaseStarted, &FootRecord},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.staticBlocks = TimedStaticBlockArea});
  TimedCallbackSetup(&TableA, kRowsA, sizeof kRowsA / sizeof kRowsA[0]);
  TimedCallbackSetup(&TableB, kRowsB, 1);
  BoneMarkActorsTake();
  return 1;
}

int Draw() {
  if (FrameLoaded == 0) return 0;
  TimedDrawHead();
  if (Host::EffectSignalTest(0) != 0) TimedCallbackStep(&TableA);
  if (Host::EffectSignalTest(2) != 0) TimedCallbackStep(&TableB);
  // The end signal is tested after the steps, so a table whose signal still holds steps once more
  // in the last frame. No end routine is registered below, so both tables are flushed here, before
  // the finish is reported.
  if (Host::EffectSignalTest(1) != 0) {
    TimedCallbackFlush(&TableA);
    TimedCallbackFlush(&TableB);
    Host::EffectReportFinished(CurrentEffectHandle);
    return 1;
  }
  FrameDrawCount += 1;
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G9, &Start, nullptr, &FrameStartupWait, &Draw);
