// Effect 0301: the caster turns to the first target and fires two
// projectiles from two points of its body, then turns to the last target and
// fires two more. Each flies on an arc to a landing point beside its target,
// fixed at the start from the target's matrix with a random spread, and
// leaves an impact there; a timer hits every target twice.
#include "effects/families/step_chain/chain.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 5}, {3, 1}, {6, 2}}), kPrograms, 2);
struct VolleyState {
  float landingPoint[4][4];  // 0 and 1 beside the first target, 2 and 3 beside the last
  int32_t pointTarget[2];    // the first and the last target
};
constinit VolleyState S = {};

int32_t LastTarget() { return ChainTarget(ChainTargetCount() > 0 ? ChainTargetCount() - 1 : 0); }
// A projectile's landing point number, from word 0 of its entry.
uint32_t PointOf(HostTask* task) { return ChainEntry(task).word0 & 3u; }

// --- objects ---

constexpr ChainObject kO1a = ChainAtPoint(24, 0, 0.02f, 4).At(0, 23, 0).Turned(180, 0, 0);
constexpr ChainObject kO1b = ChainAtPoint(37, 0, 0.02f, 4).At(0, -23, 0);
// The impacts: position and rotation come from the landing projectile.
constexpr ChainObject kImpact = ChainLoose(0x40, 0.05f, 2);

int O1a(HostTask* task) { return ChainObjectStep(task, kO1a, ChainCaster()); }
int O1b(HostTask* task) { return ChainObjectStep(task, kO1b, ChainCaster()); }
int MuzzlePair(HostTask* task) {
  ChainSpawn(&O1a);
  ChainSpawn(&O1b);
  ChainEndTask(task);
  return 0;
}

int ImpactSound(HostTask* task) {
  Host::HostTaskPlaySound(1);
  return ChainEndOnShowDone(task);
}
int ImpactEven(HostTask* task) {
  ChainObjectPlace(task, kImpact, ChainCaster());
  ChainObjectShow(task, kImpact);
  return ChainNextAfter(task, &ImpactSound, 9);
}
int ImpactOdd(HostTask* task) { return ChainObjectStep(task, kImpact, ChainCaster()); }

// --- projectiles ---

int ProjectileLand(HostTask* task) {
  const uint32_t k = PointOf(task);
  const float* q = S.landingPoint[k];
  HostTask* impact = ChainSpawn(k % 2 == 0 ? &ImpactEven : &ImpactOdd);
  const float yaw = Host::CharacterGetTurnAngle(S.pointTarget[k / 2]);
  ChainSetVec(impact->position, q[0], q[1] - 0.1f, q[2]);
  ChainSetVec(impact->rotation, 0.0f, (-yaw - kHalfPi) * 57.29578f, 0.0f);
  return ChainEndOnShowDone(task);
}

int Projectile(HostTask* task) {
  const float* q = S.landingPoint[PointOf(task)];
  const float* p = task->position;
  constexpr float kThirtieth = 0.0333333f;
  ChainSetVec(task->velocity, (q[0] - p[0]) * kThirtieth, (q[1] - p[1]) * kThirtieth - 9.6f,
              (q[2] - p[2]) * kThirtieth);
  ChainSetVec(task->acceleration, 0.0f, 0.6f, 0.0f);
  ChainSetScale(task, 0.06f);
  Host::HostTaskShow(HostTaskContext, task, 0, 0);
  return ChainNextAfter(task, &ProjectileLand, 20);
}

// Projectile k from a caster point with its local offset.
void Fire(uint32_t k, int32_t point, float offsetY) {
  float offset[4] = {0.0f, offsetY, 0.0f, 0.0f};
  float p[4];
  ChainCopyVec(p, Host::CharacterGetPointFrame(ChainCaster(), point, offset));
  HostTask* shot = ChainSpawn(&Projectile);
  ChainEntry(shot).word0 = k;
  ChainSetVec(shot->position, p[0], p[1], p[2]);
}

// --- the hit timer: every target hit 30 and 53 frames after it starts ---

void HitAll(int32_t kind) {
  for (int32_t i = 0; i < ChainTargetCount(); ++i) Host::TargetHit(ChainTarget(i), kind);
}
int HitTimerLast(HostTask* task) {
  HitAll(0);
  ChainEndTask(task);
  return 0;
}
int HitTimerFirst(HostTask* task) {
  HitAll(8);
  return ChainNextAfter(task, &HitTimerLast, 23);
}
int HitTimer(HostTask* task) { return ChainNextAfter(task, &HitTimerFirst, 30); }

// --- the main chain ---

int S9(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 178);
  return ChainNextOnAction(task, &StepChainFinishStep, ChainCaster());
}
int S8(HostTask* task) {
  Host::HostTaskPlaySound(0);
  Fire(2, 24, 23.0f);
  Fire(3, 37, -23.0f);
  return ChainNextAfter(task, &S9, 5);
}
int S7(HostTask* task) {
  ChainSpawn(&MuzzlePair);
  return ChainNextAfter(task, &S8, 3);
}
int S6(HostTask* task) {
  Host::CharacterTurnToward(ChainCaster(), LastTarget(), 2, 2);
  Host::CharacterRequestAction(ChainCaster(), 177);
  return ChainNextAfter(task, &S7, 12);
}
int S5(HostTask* task) {
  Host::HostTaskPlaySound(0);
  Fire(0, 24, 23.0f);
  Fire(1, 37, -23.0f);
  ChainSpawn(&HitTimer);
  return ChainNextOnAction(task, &S6, ChainCaster());
}
int S4(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 176);
  ChainSpawn(&MuzzlePair);
  return ChainNextAfter(task, &S5, 3);
}
int S3(HostTask* task) {
  Host::CharacterTurnToward(ChainCaster(), ChainFirstTarget(), 2, 2);
  return ChainNextAfter(task, &S4, 6);
}

int Spell0301FirstStep(HostTask* task) {
  float a[4], b[4];
  ChainCopyVec(a, Host::CharacterGetPointPosition2(ChainCaster(), 24));
  ChainCopyVec(b, Host::CharacterGetPointPosition2(ChainCaster(), 37));
  float d[4] = {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]};
  const float span = Host::VecLength(d) * 0.5f;
  for (int j = 0; j < 2; ++j) {
    const int32_t target = j == 0 ? ChainFirstTarget() : LastTarget();
    S.pointTarget[j] = target;
    float m[16];
    const float* src = static_cast<const float*>(Host::CharacterGetMatrix(target, 0));
    for (int i = 0; i < 16; ++i) m[i] = src[i];
    float f[4];
    for (float& v : f) v = 1.0f + ChainRandom() * 0.4f;
    float* low = S.landingPoint[2 * j];
    float* high = S.landingPoint[2 * j + 1];
    for (int i = 0; i < 4; ++i) {
      const float x = m[i] * span, z = m[8 + i] * -20.0f, t = m[12 + i];
      low[i] = t + z * f[3] - x * f[1];
      high[i] = t + z * f[2] + x * f[0];
    }
  }
  return ChainNextOn(task, &StepChainOpeningStep<&S3>, &HostFwd_HostWaitChainStart);
}

}  // namespace

STEP_CHAIN_EFFECT(301, &Spell0301FirstStep);
