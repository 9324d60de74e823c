// P2, P3 and P5. P2: an aura and a glow gather at the caster, a ring forms
// at its attachment, and three projectiles fly at the middle of the
// targets; the first, two frames longer on its way, strikes them all. P3:
// twelve shots from beside the caster at the first target, 5 to 12 frames
// apart, each a hit on it that throws the shot into a 40-frame bounce; the
// glow fades once the last is thrown. P5: the same with one shot from the
// attachment and a grey flash at its hit.
#include "effects/families/projectile/projectile.h"

#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/curves.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_instances.h"

namespace {

constexpr int32_t kRainPrograms[6] = {32, 28, 29, 30, 31, 27};
constexpr float kRainScales[6] = {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f};

ProjectileState& S() { return StateRecord; }

float Rnd(float r) { return Host::RandomFloatScaled(r); }

// An instance of program `program` in its record at the caster, turned by
// the facing, moved by `offset` along it.
PppInstance* CasterGlow(int32_t program, float scale, float offset_z) {
  PppInstance* p = PppInstanceCreateWithCallback(&S().instances[program], scale, program, 0, 0, nullptr);
  p->translation = S().casterPosition;
  p->angles.y = S().facing;
  p->offset = Vec4{0.0f, 0.0f, offset_z, 1.0f};
  return p;
}

void SetAngles(PppInstance* p, const float* angles) {
  p->angles.x = angles[0];
  p->angles.y = angles[1];
  p->angles.z = angles[2];
}

}  // namespace

// ---------------------------------------------------------------------------
// P2.

int ProjectileVolleyAuraStart(ScriptContext*) {
  CasterGlow(6, 0.4f, -5.0f);
  PppInstance* p = PppInstanceCreateWithCallback(&S().instances[34], 0.08f, 34, 0, 0, nullptr);
  p->angles.y = S().facing;
  p->updateCallback = &CopyShotsFollowCaster;
  return 0;
}

int ProjectileVolleyGlowStart(ScriptContext*) {
  CasterGlow(17, 0.2f, -17.0f);
  return 0;
}

int LaunchProjectileVolley(ScriptContext*) {
  Vec4 start, centre;
  CopyShotsCasterBone(&start);
  CopyShotsVolleyCentre(&centre);
  int32_t lost = 0;
  for (int32_t i = 0; i < 3; ++i) {
    ProjectileShot* s = &S().p2Shots[i];
    CopyShotsVolleyFlight(s, i, start, centre, S().facing);
    SetAngles(PppInstanceCreateWithCallback(&s->shot, 0.08f, 3, 0, 0, nullptr), s->angles);
    s->targetSlot = i;
    lost += 1 - CopyShotsStartTask(s, &ProjectileVolleyTask);
  }
  S().p2.launched = 3;
  S().p2.finished = lost;
  CopyShotsRelease(&S().instances[34]);
  Host::ActorSetHidden(CopyShotsAttachment(), 1);
  return 0;
}

void ProjectileVolleyTask(TaskNode* node) {
  ProjectileShot* s = TaskData<ProjectileShot>(node);
  if (s->countdown > 0) s->countdown -= 1;
  const Vec4 p = CopyShotsFlightPoint(s);
  CopyShotsBound.model(s->angles, &p, 128);
  s->shot.translation = p;
  if (s->countdown > 0) return;
  // Only the first projectile hits, and on every target at once.
  const bool first = s->targetSlot == 0;
  PppInstance* impact =
      PppInstanceCreateWithCallback(&s->impact, 0.4f, first ? 26 : 4, 0, 0, first ? &HitEventAll : nullptr);
  impact->translation = Vec4{s->end.x, s->end.y - 0.5f, s->end.z, 1.0f};
  impact->angles.y = S().facing;
  CopyShotsRelease(&s->shot);
  S().p2.finished += 1;
  TaskFree(node);
}

// ---------------------------------------------------------------------------
// P3 and P5.

int ProjectileRainGlowStart(ScriptContext*) {
  CasterGlow(16, 0.5f, 0.0f);
  S().p3Mode = 0;
  return 0;
}

int ProjectileRainBegin(ScriptContext*) {
  S().p3Delay = 0;
  S().p3Index = 0;
  S().p3.launched = S().p3Mode == 0 ? 12 : 1;
  S().p3.finished = 0;
  return 0;
}

int ProjectileRainBeginHidden(ScriptContext* c) {
  if (S().p3Mode == 1) Host::ActorSetHidden(CopyShotsAttachment(), 1);
  return ProjectileRainBegin(c);
}

int ProjectileRainShotStep(ScriptContext* c) {
  if (S().p3Delay > 0) {
    S().p3Delay -= 1;
    return 0;
  }
  Vec4 start;
  if (S().p3Mode == 0) {
    start = S().casterPosition;
    Vec4 offset = {Rnd(5.0f), 0.0f, 0.0f, 1.0f};
    offset.y = Rnd(2.0f) - 16.0f;
    const float angles[2] = {0.0f, S().facing};
    VecRotateAdd(angles, &start, &offset);
    start.w = 1.0f;
  } else {
    CopyShotsCasterBone(&start);
  }
  if (S().p3Index < kRainShots) {
    ProjectileShot* s = &S().p3Shots[S().p3Index];
    s->start = start;
    CopyShotsCharacterPoint(0, &s->end);
    if (S().p3Mode == 0) {
      s->end.x += Rnd(4.0f);
      s->end.y += Rnd(4.0f);
      s->end.z += Rnd(4.0f);
    }
    s->targetSlot = 0;
    ProjectileFlight(s, 6.0f, 0);
    if (TaskStart(&ProjectileRainShotTask, TaskWord(s), 0) == nullptr) S().p3.finished += 1;
  }
  S().p3Delay = Host::RandomInt() % 8 + 4;
  S().p3Index += 1;
  if (S().p3Index >= S().p3.launched) {
    PppInstance* glow = &S().instances[16];
    glow->updateCallback = &GlowFadeCountdown;
    glow->userWord = 60;
    c->state = kScriptRunning;
  }
  return 0;
}

void ProjectileRainShotTask(TaskNode* node) {
  ProjectileShot* s = TaskData<ProjectileShot>(node);
  if (s->countdown > 0) s->countdown -= 1;
  const Vec4 p = CopyShotsFlightPoint(s);
  CopyShotsBound.model(s->angles, &p, 128);
  if (s->countdown > 0) return;
  ProjectileRainImpactStart(s, s->angles);
  CopyShotsBounceStart(node, s, p, 6.0f);
  if (S().p3Mode == 1) {
    S().flash.fade = RgbaFadeRecord{{128, 128, 128, 128}, {128, 128, 128, 0}, 0, 20, 20, 0, 0x48, {}};
    TaskStart(&RgbaFadeTask, RgbaFadeData(&S().flash.fade), 0);
  }
}

void ProjectileRainImpactStart(ProjectileShot* s, const float* rotation) {
  const int32_t row = CopyShotsImpactRow();
  PppInstance* p = PppInstanceCreateWithCallback(&s->impact, kRainScales[row], kRainPrograms[row], 0, 0, &HitEventTarget);
  p->translation = s->end;
  p->angles.x = rotation[0];
  p->angles.y = rotation[1];
  p->userWord = BattleContextActorIndex(0);
}

int ProjectileRainGlowRelease(ScriptContext*) {
  CopyShotsRelease(&S().instances[16]);
  return 0;
}
