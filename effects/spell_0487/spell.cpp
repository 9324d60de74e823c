// Effect 0487: a program sliding from a fixed point along a fixed direction,
// faster and larger every frame and started again each time it finishes
// (table B, on host signal 1, from frame 19), and one mark at a fixed point
// (table A, on signal 0, from frame 46). Signal 2 flushes both tables and
// ends the effect.
#include "effects/families/timed_table/timed_table.h"
#include "frame/fmath.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageComposition{},
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
                             ppp::pppDrawShape),
                2, nullptr);

constexpr int32_t kSlideProgram = 0, kMarkProgram = 1;
constexpr float kSlideHeight = -3.0f;
constexpr float kSpeedStep = 0.4f, kSizeStep = 0.052f, kSizeScale = 0.03125f;

struct Slide {
  float x, z;
  Vec4 direction;  // normalised in place at each start
  float speed, size;
};
constinit Slide SlideState = {0.0f, 0.0f, {-1.346725f, 0.0f, 10.10156f, 0.0f}, 0.0f, 0.0f};
constinit PppHostInstance MarkRecord = {}, SlideRecord = {};
constinit TimedCallbackState TableA = {}, TableB = {};

int MarkStart(void* record) {
  TimedInstanceStart(record, kMarkProgram, Vec4{-182.4925f, -15.10884f, -265.3471f, 1.0f}, 0.111496f)->rotation[0] =
      -1024;
  return 1;
}

int SlideStart(void* record) {
  PppHostInstance* r = TimedInstanceStart(record, kSlideProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f);
  r->rotation[1] = 32768;
  Slide& s = SlideState;
  s.size = 0.7f;
  s.x = -206.4398f;
  s.z = -87.74915f;
  Vec4& d = s.direction;
  const float length = FSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length != 0.0f) d.x /= length, d.y /= length, d.z /= length;
  s.speed = 5.0f;
  return 1;
}

// Moves by the speed, then speeds up and grows; a finished program starts again.
int SlideStep(void* record) {
  Slide& s = SlideState;
  s.x += s.direction.x * s.speed;
  s.z += s.direction.z * s.speed;
  PppHostInstance* r = static_cast<PppHostInstance*>(record);
  r->position = Vec4{s.x, kSlideHeight, s.z, 1.0f};
  s.speed += kSpeedStep;
  s.size += kSizeStep;
  const float scale = s.size * kSizeScale;
  r->scale.x = r->scale.y = r->scale.z = scale;
  return TimedInstanceStepLooping(record, kSlideProgram);
}

constinit const TimedCallbackRow kRowsA[] = {
    {46, kTimedUntilDone, &MarkStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &MarkRecord},
};
constinit const TimedCallbackRow kRowsB[] = {
    {19, kTimedUntilDone, &SlideStart, &SlideStep, &InstanceReleaseFixed<&SlideRecord>, &SlideRecord},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{});
  TimedCallbackSetup(&TableA, kRowsA, 1);
  TimedCallbackSetup(&TableB, kRowsB, 1);
  return 1;
}

constexpr TimedMultiTableForm kDraw = {.tables = {&TableA, &TableB}, .runSignal = {0, 1}, .count = 2, .endSignal = 2};

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &WorkAreaFreeEnd, &FrameStartupWait,
                           &TimedMultiTableDraw<kDraw>);
