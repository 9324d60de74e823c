// Effect 0497: three point lights on the model of fixed host actor 7 for 30
// table frames from frame 185, redefined every frame, and a flare at a fixed
// point from frame 186 until its program finishes. Host-signalled: signal 0
// runs the table, signal 1 flushes it and ends the effect.
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageComposition{},
                MakePppTable(ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor, ppp::pppDrawShape), 1,
                nullptr);

constexpr int32_t kLights = 3;
constexpr int32_t kLightMask = 7;
constexpr float kLightRange = 20.0f;
constexpr Vec4 kLightPoint = {-7.69987f, -86.89996f, 57.10004f, 1.0f};

constinit PppHostInstance FlareRecord = {};
constinit void* Actor = nullptr;
constinit int32_t LightsBegun = 0;  // the light row's end gives back only what its start set up

void LightsSet() {
  for (int32_t i = 0; i < kLights; ++i)
    Host::LightSetPoint(i, kLightPoint.x, kLightPoint.y, kLightPoint.z, kLightRange, 255, 255, 255, i);
}

int LightStart(void*) {
  Host::LightBegin(kLights);
  LightsBegun = 1;
  LightsSet();
  Host::ModelSetLightMask(Actor, kLightMask);
  Host::ModelSetLighting(Actor, 1);
  return 1;
}

int LightStep(void*) {
  LightsSet();
  return 1;
}

// A flush before frame 185 reaches this end without the start: nothing to end then.
int LightEnd(void*) {
  if (LightsBegun == 0) return 1;
  LightsBegun = 0;
  Host::ModelSetLighting(Actor, 0);
  Host::ModelSetLightMask(Actor, 0);
  Host::LightEnd();
  return 1;
}

int FlareStart(void* record) {
  TimedInstanceStart(record, 0, Vec4{-13.0f, -81.0f, 49.0f, 1.0f}, 0.175596f)->rotation[1] = 8192;
  return 1;
}

constinit const TimedCallbackRow kRows[] = {
    {185, 30, &LightStart, &LightStep, &LightEnd, nullptr},
    {186, kTimedUntilDone, &FlareStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &FlareRecord},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{});
  Actor = Host::ActorLookup(7);
  LightsBegun = 0;
  TimedCallbackSetup(&GlobalTimedCallbacks, kRows, 2);
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &WorkAreaFreeEnd, &FrameStartupWait,
                           &TimedTableSignalDraw);
