/*
 * Runs a sweeping hit as separate host tasks that meet in the static S. SweepFirstStep measures
 * the targets and resets S, so it must run before all the rest. The main chain, SweepS3 to
 * SweepS7, plays the caster's actions, and SweepS4 spawns one watcher per target and the sweep
 * task. That task spawns particles frame by frame; those that test the targets mark S.reached, and
 * the watchers poll it to deal the hits. SweepS7 sets S.chainFinished, which releases watchers
 * whose target was not reached.
 */
#include "effects/families/step_chain/sweep_chain.h"

namespace {

struct SweepState {
  int32_t targetCount;
  float sweepRadius;
  int32_t sweepCount;  // N: frames a particle lives, at least 1
  float sweepHeight;   // H
  float angleCentre, angleLow, angleHigh;
  int32_t sweepFrame;
  int32_t chainFinished;
  float targetBase[kSweepTargets][4];
  int32_t reached[kSweepTargets];
};
constinit SweepState S = {};

const SweepMember& M() { return SweepThisMember; }

constexpr float kMinSpread = 0.4363323f;  // 25 degrees
constexpr float kAlpha = 0.4f;

int SweepS3(HostTask* task);
int SweepS4(HostTask* task);
int SweepS5(HostTask* task);
int SweepS6(HostTask* task);
int SweepS7(HostTask* task);

int SweepS3(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), M().actions[0]);
  return ChainNextAfter(task, &SweepS4, M().waits[0]);
}

int SweepS4(HostTask* task) {
  for (int32_t i = 0; i < S.targetCount; ++i) {
    HostTask* watch = ChainSpawn(&SweepTargetWatch);
    // The index is written after the spawn, and SweepTargetWatch reads it back on its own turns.
    ChainEntry(watch).word0 = static_cast<uint32_t>(i);
  }
  Host::HostTaskPlaySound(0);
  if (M().switchOff) Host::EffectSwitchSet(0, 0);
  ChainSpawn(&SweepOutStep);
  // The main chain waits for the caster's action while the sweep task runs beside it.
  return ChainNextOnAction(task, &SweepS5, ChainCaster());
}

int SweepS5(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), M().actions[1]);
  return ChainNextAfter(task, &SweepS6, M().waits[1]);
}

int SweepS6(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), M().actions[2]);
  return ChainNextOnAction(task, &SweepS7, ChainCaster());
}

int SweepS7(HostTask* task) {
  S.chainFinished = 1;
  Host::HostTaskContextFinish();
  return ChainNext(task, &StepChainEndStep);
}

// One sweep frame: particle A (plain or testing the targets), a ring with
// A's motion every 16 frames, and particle C with a jittered angle.
void SweepFrame(int32_t k, float angle, bool proximity) {
  HostTask* a = ChainSpawn(proximity ? &SweepProximityStep : &SweepParticleStep);
  SweepParticleSetup(a, 0, angle);
  // The frame count restarts for the return sweep, so both sweeps give a ring at frames 0, 16, 32
  // and so on.
  if (k % 16 == 0) {
    HostTask* ring = ChainSpawn(&SweepRingStep);
    const HostTask* from = a;
    ChainSetVec(ring->position, from->position[0], from->position[1], from->position[2]);
    ChainSetVec(ring->velocity, from->velocity[0], from->velocity[1], from->velocity[2]);
  }
  HostTask* c = ChainSpawn(&SweepParticleStep);
  SweepParticleSetup(c, 1, angle);
}

// The divisor must not be 0. With a divisor of 40, frame 10 gives 0.25.
float SweepT(int32_t k) { return static_cast<float>(k) / static_cast<float>(M().divisor); }

}  // namespace

int SweepFirstStep(HostTask* task) {
  const SweepMember& m = M();
  int32_t mode = 6;
  if (m.viewModeByScene && Host::BattleGetSceneId() == kViewScene) mode = 0;
  Host::EffectViewSetup(m.viewPoint, 0, mode, 1);

  // The tables hold the host's largest target list; N starts afresh.
  S.targetCount = ChainTargetCount() < kSweepTargets ? ChainTargetCount() : kSweepTargets;
  S.sweepRadius = 0.0f;
  S.sweepCount = 0;
  S.sweepHeight = 0.0f;
  const float centre = Host::ReferenceAngleGet();
  float spread = 0.0f;
  for (int32_t i = 0; i < S.targetCount; ++i) {
    const float r = Host::TargetGetRadius(i) + 20.0f;
    // Radius, life and height are taken together from the farthest target. A target radius of 100
    // gives r = 120 and a life of 40 frames, about 3 units a frame.
    if (r > S.sweepRadius) {
      S.sweepRadius = r;
      S.sweepCount = static_cast<int32_t>(r / 3.0f);
      S.sweepHeight = Host::TargetGetHeight(i);
    }
    const float d = Host::AngleDifference(Host::TargetGetBearing(i), centre);
    if (d > spread) spread = d;
    Host::CharacterGetBasePosition(ChainTarget(i), 0, S.targetBase[i]);
  }
  // With no target (or one right at the caster) the particles live a frame.
  if (S.sweepCount < 1) S.sweepCount = 1;
  // Half the width of the sweep: targets close to the centre line still get 25 degrees to each
  // side, 50 in all.
  const float a = spread > kMinSpread ? spread : kMinSpread;
  S.angleCentre = centre;
  S.angleLow = centre - a;
  S.angleHigh = centre + a;
  S.sweepFrame = 0;
  S.chainFinished = 0;
  for (int32_t& r : S.reached) r = 0;
  return ChainNextOn(task, &StepChainOpeningStep<&SweepS3>, &HostFwd_HostWaitChainStart);
}

// Returning 0 without naming a next step keeps this step for the next frame. The angle runs from
// high to low here and from low to high in SweepBackStep.
int SweepOutStep(HostTask* task) {
  const int32_t k = S.sweepFrame;
  const float angle = Host::MathInterpolate(S.angleHigh, S.angleLow, SweepT(k), 1);
  if (k == 0) ChainSpawn(&SweepCasterGlow);
  SweepFrame(k, angle, false);
  S.sweepFrame = k + 1;
  if (S.sweepFrame >= M().outFrames) {
    // The counter is shared with SweepBackStep, which has to start from frame 0.
    S.sweepFrame = 0;
    return ChainNext(task, &SweepBackStep);
  }
  return 0;
}

int SweepBackStep(HostTask* task) {
  const int32_t k = S.sweepFrame;
  const float angle = Host::MathInterpolate(S.angleLow, S.angleHigh, SweepT(k), 1);
  SweepFrame(k, angle, k >= M().proximityFrom);
  S.sweepFrame = k + 1;
  // Ends only the sweep task; particles already spawned age in tasks of their own.
  if (S.sweepFrame >= M().backFrames) ChainEndTask(task);
  return 0;
}

void SweepParticleSetup(HostTask* task, int32_t jitter, float angle) {
  // Jitter turns the particle by up to 10 degrees either way.
  if (jitter == 1) angle += ChainRandom() * 0.3490658f - 0.1745329f;
  const float n = static_cast<float>(S.sweepCount);
  // Dividing by the life makes the particle cover the whole radius just as it ends: 120 over 40
  // frames is 3 a frame.
  const float vx = -FSin(angle) * S.sweepRadius / n;
  const float vy = S.sweepHeight / n;
  const float vz = -FCos(angle) * S.sweepRadius / n;
  float p[4];
  ChainCopyVec(p, Host::CharacterGetPointFrame(ChainCaster(), M().sourcePoint, M().sourceOffset));
  const float spin = ChainRandom() * 360.0f;
  const float size = ChainRandom() * 0.2f + 0.14f;
  // The jittered particle starts half a frame's travel ahead of the plain one.
  const float lead = static_cast<float>(jitter) * 0.5f;
  // Adds up to 15 units of fall over the whole life, whatever its length.
  const float drop = ChainRandom() * 15.0f / n;

  task->displayFlags |= 0x4000;
  ChainSetVec(task->position, p[0] + vx * lead, p[1] + vy * lead, p[2] + vz * lead);
  ChainSetVec(task->velocity, vx, vy - drop, vz);
  ChainSetVec(task->rotation, 0.0f, 0.0f, spin);
  // Starts at half size and gains one full size over its life, so a size of 0.2 grows from 0.1 to
  // 0.3.
  ChainSetVec(task->scale, size / 2.0f, size / 2.0f, size / 2.0f);
  ChainSetVec(task->scaleChange, size / n, size / n, size / n);
  ChainSetVec(task->colour, 0.7f, 1.1f, 1.0f, kAlpha);
  ChainEntry(task).word1 = static_cast<uint32_t>(jitter);
  Host::HostTaskShow2(HostTaskContext, task, 0);
}

int SweepParticleStep(HostTask* task) {
  if (rand() % 16 == 0) {
    HostTask* spark = ChainSpawn(&SweepSparkStep);
    // The spark gets a handle, not a pointer, since this task may be gone when the spark looks for
    // it.
    ChainEntry(spark).word0 = static_cast<uint32_t>(Host::HandleFromAddress(task));
  }
  HostWaitEntry& e = ChainEntry(task);
  const int32_t age = static_cast<int32_t>(e.word0) + 1;
  const int32_t n = S.sweepCount;
  float alpha = kAlpha;
  if (age >= n)
    ChainEndTask(task);
  else if (age > n - 5)
    alpha = static_cast<float>(n - age) / 5.0f * kAlpha;
  task->colour[3] = alpha;
  e.word0 = static_cast<uint32_t>(age);
  return 0;
}

int SweepProximityStep(HostTask* task) {
  const float* p = task->position;
  for (int32_t i = 0; i < S.targetCount; ++i) {
    const float* b = S.targetBase[i];
    // The particle's height is left out, so a particle high above a base position can still count
    // as near.
    float d[4] = {b[0] - p[0], b[1] - 0.0f, b[2] - p[2], b[3] - p[3]};
    if (Host::VecLength(d) < M().proximityRadius) S.reached[i] = 1;
  }
  // Testing particles age, fade and throw sparks just like plain ones.
  return SweepParticleStep(task);
}

int SweepCasterGlow(HostTask* task) {
  const ChainObject& o = M().casterGlow;
  ChainObjectPlace(task, o, ChainCaster());
  ChainObjectShow(task, o);
  return ChainNextAfter(task, &SweepCasterGlowFade, 70);
}

int SweepRingStep(HostTask* task) {
  // The ring brightens for a quarter of a particle's life and fades for the rest: 10 and 30 frames
  // for a count of 40. The floor of 1 keeps the division valid for counts below 4.
  const int32_t q = S.sweepCount / 4 > 0 ? S.sweepCount / 4 : 1;
  ChainSetVec(task->scale, 1.0f, 1.0f, 1.0f);
  ChainSetVec(task->colour, 1.0f, 1.0f, 1.0f, 0.0f);
  ChainSetAlphaChange(task, 1.0f / static_cast<float>(q));
  Host::HostTaskShow(HostTaskContext, task, 0, 3);
  return ChainNextAfter(task, &SweepRingFadeStep, q);
}

int SweepRingFadeStep(HostTask* task) {
  const int32_t q = S.sweepCount / 4 > 0 ? S.sweepCount / 4 : 1;
  const int32_t rest = S.sweepCount - q > 0 ? S.sweepCount - q : 1;
  ChainSetAlphaChange(task, -1.0f / static_cast<float>(rest));
  return ChainEndAfter(task, rest);
}

int SweepSparkStep(HostTask* task) {
  // If the handle no longer resolves, the position is left as it was.
  if (const auto* parent =
          static_cast<const HostTask*>(Host::HandleResolve(static_cast<int32_t>(ChainEntry(task).word0))))
    ChainSetVec(task->position, parent->position[0], parent->position[1], parent->position[2]);
  const float vx = ChainRandom() - 0.5f;
  const float vy = ChainRandom() - 0.5f;
  const float vz = ChainRandom() - 0.5f;
  ChainSetVec(task->velocity, vx, vy, vz);
  ChainSetVec(task->rotation, 0.0f, 0.0f, ChainRandom() * 360.0f);
  task->displayFlags |= 0x4000;
  ChainSetScale(task, ChainRandom() * 0.24f + 0.08f);
  task->colour[3] = 1.0f;
  // Takes off 0.05 a frame, which uses up the alpha of 1.0 in the 20 frames the spark lives.
  ChainSetAlphaChange(task, -0.05f);
  Host::HostTaskShow2(HostTaskContext, task, 1);
  return ChainEndAfter(task, 20);
}

int SweepTargetWatch(HostTask* task) {
  const uint32_t i = ChainEntry(task).word0;
  // Tested before chainFinished, so a target reached by the time the chain finishes is still hit.
  // The watcher ends after its hit, so it deals one at most.
  if (i < static_cast<uint32_t>(kSweepTargets) && S.reached[i]) {
    Host::TargetHit(ChainTarget(static_cast<int32_t>(i)), 0);
    HostTask* flash = ChainSpawn(&SweepHitFlash);
    ChainEntry(flash).word0 = i;
    ChainEndTask(task);
    return 0;
  }
  if (S.chainFinished == 1) ChainEndTask(task);
  return 0;
}

int SweepHitFlash(HostTask* task) {
  constexpr ChainObject kFlash = ChainOnCharacter(6, 0x10, 0.18f, 0);
  Host::HostTaskPlaySound(1);
  const uint32_t i = ChainEntry(task).word0;
  // An index outside the table falls back to the first target.
  return ChainObjectStep(task, kFlash,
                         ChainTarget(static_cast<int32_t>(i < static_cast<uint32_t>(kSweepTargets) ? i : 0)));
}

int SweepCasterGlowFade(HostTask* task) {
  // Takes 1.0 off the alpha over the 10 frames left.
  ChainSetAlphaChange(task, -0.1f);
  return ChainEndAfter(task, 10);
}
