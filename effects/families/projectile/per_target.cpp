// P1 and P4: the caster charges, its attachment is hidden, and one
// projectile per target flies from the attachment's bone 0 to the target's
// point 16 (the member's model drawn at it, and in P1 variant 0 a ribbon
// behind it, in the others a flight instance); each arrival starts an
// impact that reports the hit on its target. The emitters shed particles at
// the attachment and along P1's flights. The glows, the emitter and the
// trail start are the flung-copy routines over this bank's programs.
#include "effects/families/projectile/projectile.h"

#include "fxlib/battle_context.h"
#include "fxlib/ppp_instances.h"

constexpr CopyShotsPrograms kProjectilePrograms = {
    .throwGlow = {8, 19, 12, 24},
    .throwSwirl = 11,
    .throwLaunchGlow = {9, 20, 13, 25},
    .throwKeepsGlow0 = true,
    .trailSprite = 9,
    .flightGlow = 17,
    .flightFollow = {1, 22, 15},
    .volleyAura = 6,
    .volleyFollow = 34,
    .volleyGlow = 17,
    .volleyShot = 3,
    .volleyFirstImpact = 26,
    .volleyImpact = 4,
    .rainGlow = 16,
    .rainImpacts = {32, 28, 29, 30, 31, 27},
};

namespace {

// The bank's tables by variant.
constexpr int32_t kP1Impact[4] = {7, 18, 10, 23};
constexpr int32_t kP1Flight[4] = {-1, 33, 11, 38};
constexpr float kP1FlightScale[4] = {0.0f, 0.15f, 0.1f, 0.2f};
constexpr int32_t kP4Flight[3] = {36, 37, 35};
constexpr int32_t kP4Impact[3] = {0, 21, 14};

ProjectileState& S() { return StateRecord; }

// The targets a launch gives a record: every target the host named, up to
// the records there are.
int32_t LaunchCount() { return Battle.targetCount < kProjectileShots ? Battle.targetCount : kProjectileShots; }

// The frames of P1's and P4's flights.
int32_t P1Frames(float distance) { return ProjectileFrames(distance, 6.0f); }
int32_t P4Frames(float distance) { return ProjectileFrames(distance, 8.0f); }

// A P1 shot in flight: variant 0's trail, the others' flight instance.
void P1Show(ShotRecord* s) {
  const int32_t v = S().p1Variant;
  if (v == 0) {
    CopyShotsTrailStart(&s->trail);
    return;
  }
  CopyShotsFlightInstanceStart(s, kP1Flight[v], kP1FlightScale[v]);
}

void P4Show(ShotRecord* s) { CopyShotsFlightInstanceStart(s, kP4Flight[S().p4Variant], 0.2f); }

}  // namespace

int32_t ProjectileFrames(float distance, float divisor) {
  const int32_t frames = static_cast<int32_t>(distance / divisor);
  return frames < 0 ? 1 : frames;
}

void ProjectileFlight(ShotRecord* s, float divisor) {
  CopyShotsAim(s);
  s->countdown = s->total = ProjectileFrames(CopyShotsDistance(s->start, s->end), divisor);
}

// ---------------------------------------------------------------------------
// P1.

int LaunchProjectiles(ScriptContext*) {
  CopyShotsLaunch(S().p1Shots, LaunchCount(), nullptr, &P1Frames, &P1Show, &CopyShotsThrowTask, &S().p1);
  CopyShotsHideAttachment();
  return 0;
}

void ProjectileThrowImpactStart(ShotRecord* s, const float* rotation, int32_t variant) {
  CopyShotsImpactStart(s, rotation, kP1Impact[variant & 3], 0.2f, &HitEventTarget);
}

// ---------------------------------------------------------------------------
// P4.

int LaunchProjectileInstances(ScriptContext*) {
  CopyShotsLaunch(S().p4Shots, LaunchCount(), nullptr, &P4Frames, &P4Show, &CopyShotsFlightTask, &S().p4);
  if (S().p4Follow != nullptr) CopyShotsRelease(S().p4Follow);
  CopyShotsHideAttachment();
  return 0;
}

void ProjectileFlightImpactStart(ShotRecord* s, const float* rotation, int32_t variant) {
  CopyShotsImpactStart(s, rotation, kP4Impact[variant < 0 || variant > 2 ? 0 : variant], 0.2f, &HitEventTarget);
}
