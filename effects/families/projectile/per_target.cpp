// P1 and P4: the caster charges, its attachment is hidden, and one
// projectile per target flies from the attachment's bone 0 to the target's
// point 16 (the member's model drawn at it, and in P1 variant 0 a ribbon
// behind it, in the others a flight instance); each arrival starts an
// impact that reports the hit on its target. The emitters shed particles at
// the attachment and along P1's flights.
#include "effects/families/projectile/projectile.h"

#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/trail_ribbon.h"

constexpr int32_t kP4FollowPrograms[3] = {1, 22, 15};

namespace {

// The bank's tables by variant.
constexpr int32_t kP1Follow[4] = {8, 19, 12, 24};
constexpr int32_t kP1Launch[4] = {9, 20, 13, 25};
constexpr int32_t kP1Impact[4] = {7, 18, 10, 23};
constexpr int32_t kP1Flight[4] = {-1, 33, 11, 38};
constexpr float kP1FlightScale[4] = {0.0f, 0.15f, 0.1f, 0.2f};
constexpr int32_t kP4Flight[3] = {36, 37, 35};
constexpr int32_t kP4Impact[3] = {0, 21, 14};
constexpr int32_t kRibbonSprite = 9;

ProjectileState& S() { return StateRecord; }

PppInstance* Instance(int32_t program, float scale, int32_t delay) {
  return PppInstanceCreateWithCallback(&S().instances[program], scale, program, delay, 0, nullptr);
}

// The targets a launch gives a record: every target the host named, up to
// the records there are.
int32_t LaunchCount() { return Battle.targetCount < kProjectileShots ? Battle.targetCount : kProjectileShots; }

void Impact(ProjectileShot* s, const float* rotation, int32_t program) {
  PppInstance* p = PppInstanceCreateWithCallback(&s->impact, 0.2f, program, 0, 0, &HitEventTarget);
  p->translation = s->end;
  p->angles.x = rotation[0];
  p->angles.y = rotation[1];
  p->userWord = BattleContextActorIndex(s->targetSlot);
}

// One flight per target from the attachment's bone 0: start, end, aim and
// frames; the caller adds what its program shows of the flight.
template <class ShowFlight>
int32_t LaunchAll(ProjectileShot* shots, float divisor, TaskRoutine task, ShowFlight show) {
  Vec4 start;
  CopyShotsCasterBone(&start);
  const int32_t n = LaunchCount();
  int32_t lost = 0;
  for (int32_t i = 0; i < n; ++i) {
    ProjectileShot* s = &shots[i];
    s->start = start;
    CopyShotsCharacterPoint(i, &s->end);
    ProjectileFlight(s, divisor, 0);
    show(s);
    s->targetSlot = i;
    lost += 1 - CopyShotsStartTask(s, task);
  }
  return lost;
}

}  // namespace

void ProjectileRibbonInit(SpriteTrail* ribbon) {
  SpriteTrailInit(ribbon, CopyShotsHandle(kRibbonSprite));
  ribbon->spriteCount = kRibbonQuads;
  ribbon->spacing = 1.0f;
  ribbon->tailScale = 0.5f;
  ribbon->headColor[3] = 64;
}

void ProjectileFlight(ProjectileShot* s, float divisor, int32_t extra) {
  CopyShotsAim(s);
  int32_t frames = static_cast<int32_t>(CopyShotsDistance(s->start, s->end) / divisor);
  if (frames < 0) frames = 1;
  s->countdown = s->total = frames + extra;
}

// ---------------------------------------------------------------------------
// P1.

int ProjectileThrowFollowStart(ScriptContext* c) {
  const int32_t v = c->registers[0] & 3;
  S().p1Variant = v;
  PppInstance* p = Instance(kP1Follow[v], 0.1f, 0);
  p->angles.y = S().facing;
  p->updateCallback = &CopyShotsFollowCaster;
  S().p1Current = p;
  if (v == 2) {
    p = PppInstanceCreateWithCallback(&S().instances[11], 0.06f, 11, 20, 0, nullptr);
    p->updateCallback = &CopyShotsFollowCasterScaled;
    p->matrixMode = kPppMatrixRows;
    S().p1Current = p;
  }
  return 0;
}

int ProjectileThrowEmitterStart(ScriptContext*) {
  const int32_t v = S().p1Variant;
  if (v == 0) ProjectileRibbonInit(&S().p1Ribbon);
  if (v != 1) {
    S().p1EmitCountdown = 113;
    TaskStart(&CopyShotsEmitterTask, 0, 0);
  }
  return 0;
}

int ProjectileThrowLaunchStart(ScriptContext*) {
  const int32_t v = S().p1Variant;
  if (v != 0 && S().p1Current != nullptr) CopyShotsRelease(S().p1Current);
  PppInstance* p = Instance(kP1Launch[v], 0.2f, 0);
  CopyShotsCasterBone(&p->translation);
  p->angles.y = S().facing;
  p->offset = Vec4{0.0f, 3.0f, -3.0f, 1.0f};
  return 0;
}

int LaunchProjectiles(ScriptContext*) {
  const int32_t v = S().p1Variant;
  const int32_t lost = LaunchAll(S().p1Shots, 6.0f, &ProjectileTask, [v](ProjectileShot* s) {
    if (v == 0) {
      ProjectileRibbonInit(&s->trail);
      return;
    }
    PppInstance* p = PppInstanceCreateWithCallback(&s->shot, kP1FlightScale[v], kP1Flight[v], 0, 0, nullptr);
    p->angles.x = s->angles[0];
    p->angles.y = s->angles[1];
    p->angles.z = s->angles[2];
  });
  S().p1.launched = LaunchCount();
  S().p1.finished = lost;
  Host::ActorSetHidden(CopyShotsAttachment(), 1);
  return 0;
}

void ProjectileTask(TaskNode* node) {
  ProjectileShot* s = TaskData<ProjectileShot>(node);
  const int32_t v = S().p1Variant;
  if (s->countdown > 0) s->countdown -= 1;
  Vec4 p;
  if (s->countdown < 0) {
    // The hold after a variant 0 arrival: the ribbon shrinks on the end point.
    if (s->trail.spriteCount <= 0) {
      S().p1.finished += 1;
      TaskFree(node);
      return;
    }
    s->trail.spriteCount -= 1;
    p = s->end;
  } else {
    p = CopyShotsFlightPoint(s);
    if (CopyShotsEmitter e = CopyShotsBound.emitters[v]) e(&p);
    CopyShotsBound.model(s->angles, &p, 128);
    s->shot.translation = p;
    if (s->countdown == 0) {
      ProjectileThrowImpactStart(s, s->angles, v);
      if (v != 0) {
        CopyShotsRelease(&s->shot);
        S().p1.finished += 1;
        TaskFree(node);
        return;
      }
      s->countdown = -1;
    }
  }
  if (v == 0) {
    const Mat4 g = TrailScaleMatrix(0.2f);
    CopyShotsBound.trail(&s->trail, &g, &p);
  }
}

void ProjectileThrowImpactStart(ProjectileShot* s, const float* rotation, int32_t variant) {
  Impact(s, rotation, kP1Impact[variant & 3]);
}

// ---------------------------------------------------------------------------
// P4.

int ProjectileFlightGlowStart(ScriptContext*) {
  PppInstance* p = Instance(17, 0.1f, 0);
  p->translation = S().casterPosition;
  p->angles.y = S().facing;
  return 0;
}

int LaunchProjectileInstances(ScriptContext*) {
  const int32_t v = S().p4Variant;
  const int32_t lost = LaunchAll(S().p4Shots, 8.0f, &CopyShotsFlightTask, [v](ProjectileShot* s) {
    PppInstance* p = PppInstanceCreateWithCallback(&s->shot, 0.2f, kP4Flight[v], 0, 0, nullptr);
    p->angles.x = s->angles[0];
    p->angles.y = s->angles[1];
    p->angles.z = s->angles[2];
  });
  S().p4.launched = LaunchCount();
  S().p4.finished = lost;
  if (S().p4Follow != nullptr) CopyShotsRelease(S().p4Follow);
  Host::ActorSetHidden(CopyShotsAttachment(), 1);
  return 0;
}

void ProjectileFlightImpactStart(ProjectileShot* s, const float* rotation, int32_t variant) {
  Impact(s, rotation, kP4Impact[variant < 0 || variant > 2 ? 0 : variant]);
}

// ---------------------------------------------------------------------------
// Emitters: particles of handle entries 8, 10, 14 and 15 and the main
// package's model.

void ProjectileEmitterA(const Vec4* point) {
  CopyShotsEmitterA(point,
                    static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(&ProjectileMainPackage, 9, 0))),
                    CopyShotsHandle(8));
}

void ProjectileEmitterB(const Vec4* point) { CopyShotsEmitterB(point, CopyShotsHandle(0), CopyShotsHandle(10)); }

void ProjectileEmitterC(const Vec4* point) { CopyShotsEmitterC(point, CopyShotsHandle(14), CopyShotsHandle(15)); }
