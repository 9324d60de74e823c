// Effect 0429: one impact program with a sound on the first target, and the
// hit on the table's first frame. The table ends itself when the impact
// program has finished.
#include "effects/families/event_table/event_table.h"
#include "frame/host_table.h"
#include "fxlib/ppp_instances.h"

namespace {

TIMED_RESOURCES(Resources, PackageCounts({{6, 1}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppMatrixXYZ,
                             ppp::pppDrawShape),
                4, nullptr);

constexpr int32_t kImpactProgram = 3;
constexpr float kImpactScale = 0.0728f;
constexpr float kImpactLift = 8.996623f;

constinit PppHostInstance ImpactRecord = {};

// At the target's point 16, lifted to the given height above its base when
// the point lies closer to the base than that.
int ImpactStart(void* record) {
  Vec4 p = {};
  Host::ActorGetPointPosition(EventTargetActor, 16, &p);
  Mat4 m = {};
  Host::ActorGetMatrix(EventTargetActor, &m);
  const float base_y = m.m[13];
  int32_t dy = static_cast<int32_t>(p.y - base_y);
  if (dy < 0) dy = -dy;
  if (static_cast<float>(dy) < kImpactLift) p.y = base_y - kImpactLift;
  PppHostInstance* r = TimedInstanceStart(record, kImpactProgram, p, kImpactScale);
  Host::SoundPlayAt(TimedSounds[0], &r->position, 256);
  return 1;
}

// The world-view matrix is handed on multiplied by the projection.
int ImpactStep(void* record) {
  Host::ObjectLoadWorldMatrix(record);
  Host::MatMultiply(WorldViewMatrix, ViewMatrix, WorldMatrix);
  Host::MatMultiply(CurrentWorldViewMatrix, ProjectionMatrix, WorldViewMatrix);
  PppMakeCurrent(&EffectPppManager);
  int32_t r;
  {
    HostLock lock;
    r = Host::PppInstanceStep(record, 0x30);
  }
  return r == 0 ? 1 : 0;
}

constexpr TimedCallbackRow kRows[] = {
    {0, kTimedUntilDone, &ImpactStart, &ImpactStep, &TimedRowInstanceRelease, &ImpactRecord},
    {0, 1, &TargetHitStart, nullptr, nullptr, nullptr},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.registerRange = 1, .sounds = 1});
  TimedCallbackSetup(&GlobalTimedCallbacks, kRows, sizeof kRows / sizeof kRows[0]);
  EventTarget = EventFirstTarget();
  EventTargetActor = Host::CharacterGetActor(EventTarget);
  return 1;
}

constexpr TimedSelfEndingForm kDraw = {
    .state = nullptr,
    .pauseFlag = 0,
    .flushAtEnd = 1,
    .soundItem = nullptr,
    .soundAt = nullptr,
};

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &WorkAreaFreeEnd, &FrameStartupWait,
                           &TimedTableSelfEndingDraw<kDraw>);
