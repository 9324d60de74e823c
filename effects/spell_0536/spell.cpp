// Effect 0536: fixed host actor 20 is hidden at the start and fades back in
// over 120 table frames from frame 80 while a fixed program plays; then
// sparks are set on random bones of the actor every 24 frames from 200.
// Host-signalled: signal 0 runs the table, signal 1 flushes it and ends the
// effect (an end before frame 80 leaves the actor faded out).
#include <stdlib.h>

#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageComposition{},
                MakePppTable(ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor, ppp::pppDrawShape), 2,
                nullptr);

constexpr int32_t kAnchorProgram = 0, kSparkProgram = 1;
constexpr int32_t kBones = 184;
constexpr float kFadeStep = 1.0f / 120.0f;

constinit PppHostInstance AnchorRecord = {}, SparkRecords[5] = {};
constinit void* Actor = nullptr;
constinit float FadeLevel = 0.0f;

int AnchorStart(void* record) {
  TimedInstanceStart(record, kAnchorProgram, Vec4{-105.3555f, -24.52991f, 90.24918f, 1.0f}, 0.15f);
  return 1;
}

int AnchorStep(void* record) {
  Host::ViewReset(0);
  return TimedRowInstanceStep(record);
}

int FadeStart(void*) {
  FadeLevel = 0.0f;
  return 1;
}

int FadeInStep(void*) {
  FadeLevel += kFadeStep;
  if (FadeLevel > 1.0f) FadeLevel = 1.0f;
  Host::ActorFadeTo(Actor, FadeLevel, 0);
  return 1;
}

// The bone comes from the C library's sequence, the scale from the host's.
int SparkStart(void* record) {
  PppHostInstance* r = TimedInstanceStartHere(record, kSparkProgram, 0.0f);
  const int32_t bone = rand() % kBones;
  Host::ActorGetBonePosition(Actor, bone, nullptr, &r->position);
  const float s = 0.091f + TimedRandomUnit() * 0.039f;
  r->scale = Vec4{s, s, s, 1.0f};
  return 1;
}

#define SPARK(frame, k) \
  { frame, kTimedUntilDone, &SparkStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &SparkRecords[k] }
constinit const TimedCallbackRow kRows[] = {
    {0, kTimedUntilDone, &AnchorStart, &AnchorStep, &TimedRowInstanceReleaseStarted, &AnchorRecord},
    {80, 120, &FadeStart, &FadeInStep, nullptr, nullptr},
    SPARK(200, 0), SPARK(224, 1), SPARK(248, 2), SPARK(272, 3), SPARK(296, 4),
};
#undef SPARK

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.managerSize = 0x100000});
  TimedCallbackSetup(&GlobalTimedCallbacks, kRows, sizeof kRows / sizeof kRows[0]);
  Actor = Host::ActorLookup(20);
  Host::ActorFadeTo(Actor, 0.0f, 0);
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &WorkAreaFreeEnd, &FrameStartupWait,
                           &TimedTableSignalDraw);
