// Effect 0191: for each target in turn the caster turns to it, acts and
// fires one projectile from its point 15 at the target's aim point. The
// projectile flies straight at about six units a frame, leaving a trail piece
// and two sparks every frame, and the hit lands when it arrives. After the
// last target the caster closes with an action of its own.
#include "effects/families/step_chain/chain.h"

namespace {

constexpr auto kPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppRandUpFV,
                 ppp::pppDrawMatrixFront, ppp::pppDrawShape, ppp::pppKeShpTail2);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 3}, {3, 2}, {6, 1}}), kPrograms, 3);

constexpr int32_t kSourcePoint = 15;
constexpr float kSpeed = 6.0f;

constinit int32_t TargetIndex = 0;  // the target the chain works on

// The projectile a trail piece or spark was spawned by (word 0 of its entry).
const HostTask* Parent(HostTask* task) {
  return static_cast<const HostTask*>(Host::HandleResolve(static_cast<int32_t>(ChainEntry(task).word0)));
}

constexpr ChainObject kFlash = ChainAtPoint(kSourcePoint, 0x10, 0.55f, 0).At(0, 1, -2.5f).Turned(0, 0, 0);
constexpr ChainObject kHitObject = ChainOnCharacter(6, 0x10, 0.3f, 2).At(0, 0, -4);

int Flash(HostTask* task) { return ChainObjectStep(task, kFlash, ChainCaster()); }

int HitObject(HostTask* task) {
  const uint32_t k = ChainEntry(task).word0;
  if (k >= static_cast<uint32_t>(ChainTargetCount())) {
    ChainEndTask(task);
    return 0;
  }
  const int32_t target = ChainTarget(static_cast<int32_t>(k));
  Host::TargetHit(target, 0);
  return ChainObjectStep(task, kHitObject, target);
}

int TrailFade(HostTask* task) {
  ChainSetAlphaChange(task, -0.08f);
  return ChainEndAfter(task, 12);
}
int TrailPiece(HostTask* task) {
  const HostTask* p = Parent(task);
  const float spin = ChainRandom() * 360.0f;
  const float size = ChainRandom() * 0.15f + 0.15f;
  const float sink = ChainRandom() * 0.1f + 0.1f;
  if (p != nullptr) {
    ChainSetVec(task->position, p->position[0], p->position[1], p->position[2]);
    ChainSetVec(task->velocity, 0.06f * p->velocity[0], 0.06f * p->velocity[1] - sink, 0.06f * p->velocity[2]);
  }
  task->displayFlags |= 0x4000;
  ChainSetVec(task->rotation, 0.0f, 0.0f, spin);
  ChainSetScale(task, size);
  ChainSetVec(task->scaleChange, 0.008f, 0.008f, 0.008f);
  Host::HostTaskShow2(HostTaskContext, task, 0);
  return ChainNextAfter(task, &TrailFade, 20);
}

int SparkFade(HostTask* task) {
  ChainSetAlphaChange(task, -0.16f);
  return ChainEndAfter(task, 6);
}
int Spark(HostTask* task) {
  const HostTask* p = Parent(task);
  const float spin = ChainRandom() * 360.0f;
  const float size = ChainRandom() * 0.15f + 0.25f;
  if (p != nullptr) {
    ChainSetVec(task->position, p->position[0], p->position[1], p->position[2]);
    ChainSetVec(task->velocity, 0.1f * p->velocity[0], 0.1f * p->velocity[1], 0.1f * p->velocity[2]);
  }
  task->displayFlags |= 0x4000;
  ChainSetVec(task->rotation, 0.0f, 0.0f, spin);
  ChainSetScale(task, size);
  ChainSetVec(task->colour, 1.42f, 1.11f, 0.8f, 1.0f);
  Host::HostTaskShow2(HostTaskContext, task, 1);
  return ChainNextAfter(task, &SparkFade, 10);
}

// Once per frame: word 1 of the entry counts the frames left.
int Spell0191Flight(HostTask* task) {
  HostWaitEntry& e = ChainEntry(task);
  e.word1 -= 1;
  if (static_cast<int32_t>(e.word1) > 0) {
    const uint32_t self = static_cast<uint32_t>(Host::HandleFromAddress(task));
    ChainEntry(ChainSpawn(&TrailPiece)).word0 = self;
    ChainEntry(ChainSpawn(&Spark)).word0 = self;
    ChainEntry(ChainSpawn(&Spark)).word0 = self;
    return 0;
  }
  ChainEntry(ChainSpawn(&HitObject)).word0 = e.word0;
  ChainEndTask(task);
  return 0;
}

int Spell0191Projectile(HostTask* task) {
  const uint32_t k = ChainEntry(task).word0;
  const int32_t target = ChainTarget(k < static_cast<uint32_t>(ChainTargetCount()) ? static_cast<int32_t>(k) : 0);
  float p[4], a[4];
  ChainCopyVec(p, Host::CharacterGetPointPosition(ChainCaster(), kSourcePoint));
  ChainCopyVec(a, Host::CharacterGetAimPoint(target, 6));
  float d[4] = {a[0] - p[0], a[1] - p[1], a[2] - p[2], a[3] - p[3]};
  const float length = Host::VecLength(d);
  const int32_t n = static_cast<int32_t>(length / kSpeed);
  // A target closer than one frame's flight is hit at the first flight step.
  if (n > 0)
    ChainSetVec(task->velocity, d[0] / static_cast<float>(n), d[1] / static_cast<float>(n),
                d[2] / static_cast<float>(n));
  else
    ChainSetVec(task->velocity, 0.0f, 0.0f, 0.0f);
  ChainSetVec(task->position, p[0], p[1], p[2]);
  ChainSetScale(task, 0.17f);
  ChainEntry(task).word1 = static_cast<uint32_t>(n);
  Host::HostTaskPlaySound(0);
  Host::HostTaskShow(HostTaskContext, task, 0, 1);
  return ChainNext(task, &Spell0191Flight);
}

// --- the main chain ---

int S3(HostTask* task);

int S8(HostTask* task) {
  Host::CharacterEffectLeave(ChainCaster());
  Host::HostTaskContextFinish();
  return ChainNext(task, &StepChainEndStep);
}

// The closing action after the last target.
int Close(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 188);
  Host::CharacterActionOption(ChainCaster(), 2, 4);
  return ChainNextOnAction(task, &S8, ChainCaster());
}

int Spell0191NextTarget(HostTask* task) {
  TargetIndex += 1;
  if (TargetIndex < ChainTargetCount()) {
    Host::CharacterRequestAction(ChainCaster(), 187);
    Host::HostTaskSetUpdate(task, &S3);
    return 0;
  }
  return Close(task);
}

int S6(HostTask* task) {
  ChainSpawn(&Flash);
  ChainEntry(ChainSpawn(&Spell0191Projectile)).word0 = static_cast<uint32_t>(TargetIndex);
  return ChainNextOnAction(task, &Spell0191NextTarget, ChainCaster());
}
int S5(HostTask* task) {
  ChainSpawn(&Flash);
  return ChainNextAfter(task, &S6, 1);
}
int S4(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 186);
  return ChainNextAfter(task, &S5, 22);
}
// With no target the chain goes straight to its closing action.
int S3(HostTask* task) {
  if (TargetIndex >= ChainTargetCount()) return Close(task);
  Host::CharacterTurnToward(ChainCaster(), ChainTarget(TargetIndex), 1, 2);
  return ChainNextAfter(task, &S4, 3);
}

int Spell0191FirstStep(HostTask* task) {
  TargetIndex = 0;
  Host::CharacterEffectEnter(ChainCaster());
  return ChainNextOn(task, &StepChainOpeningStep<&S3>, &HostFwd_HostWaitChainStart);
}

}  // namespace

STEP_CHAIN_EFFECT(191, &Spell0191FirstStep);
