// P2, P3 and P5. P2: an aura and a glow gather at the caster, a ring forms
// at its attachment, and three projectiles fly at the middle of the
// targets; the first, two frames longer on its way, strikes them all. P3:
// twelve shots from beside the caster at the first target, 5 to 12 frames
// apart, each a hit on it that throws the shot into a 40-frame bounce; the
// glow fades once the last is thrown. P5: the same with one shot from the
// attachment and a grey flash at its hit. The glows are the flung-copy
// routines over this bank's programs.
#include "effects/families/projectile/projectile.h"

#include "fxlib/battle_context.h"
#include "fxlib/ppp_instances.h"

namespace {

ProjectileState& S() { return StateRecord; }

}  // namespace

// ---------------------------------------------------------------------------
// P2.

int LaunchProjectileVolley(ScriptContext*) {
  CopyShotsVolleyLaunch(S().p2Shots, &ProjectileVolleyTask);
  CopyShotsHideAttachment();
  return 0;
}

void ProjectileVolleyTask(TaskNode* node) {
  ShotRecord* s = TaskData<ShotRecord>(node);
  Vec4 p;
  if (!CopyShotsFlightStep(s, true, &p)) return;
  // Only the first projectile hits, and on every target at once.
  CopyShotsVolleyArrive(node, s, s->targetSlot == 0 ? &HitEventAll : nullptr);
}

// ---------------------------------------------------------------------------
// P3 and P5.

int ProjectileRainBegin(ScriptContext*) {
  CopyShotsRainBegin(S().p3.secondForm == 0 ? 12 : 1, false);
  return 0;
}

int ProjectileRainBeginHidden(ScriptContext*) {
  CopyShotsRainBegin(S().p3.secondForm == 0 ? 12 : 1, true);
  return 0;
}

int ProjectileRainShotStep(ScriptContext* c) {
  CopyShotsRain& rain = S().p3;
  if (rain.delay > 0) {
    rain.delay -= 1;
    return 0;
  }
  const Vec4 from = CopyShotsRainFrom(true);
  if (rain.next < kRainShots) {
    ShotRecord* s = &S().p3Shots[rain.next];
    CopyShotsRainTarget(s, from, 0);
    ProjectileFlight(s, 6.0f);
    if (TaskStart(&ProjectileRainShotTask, TaskWord(s), 0) == nullptr) rain.tally.finished += 1;
  }
  CopyShotsRainNextDelay();
  rain.next += 1;
  if (rain.next >= rain.tally.launched) CopyShotsRainOut(c);
  return 0;
}

void ProjectileRainShotTask(TaskNode* node) {
  ShotRecord* s = TaskData<ShotRecord>(node);
  Vec4 p;
  if (!CopyShotsFlightStep(s, false, &p)) return;
  CopyShotsRainImpact(s, s->angles);
  CopyShotsBounceStart(node, s, p, 6.0f);
  if (S().p3.secondForm == 1) CopyShotsGreyFlash(&S().flash);
}
