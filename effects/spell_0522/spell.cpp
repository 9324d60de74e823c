// Effect 0522: while a parallel task plays the caster's actions, particles
// rise from two points of the caster for ten frames, a large glow follows,
// every target is hit and the caster vanishes.
#include "effects/families/step_chain/chain.h"

namespace {

// The main chain runs from Spell0522FirstStep through the opening step to S3, S4, the emission
// step, S6 and S7, and spawns the action, the glows and each particle as separate tasks. Those
// tasks share no state with it except the caster and the targets; EmitFrames belongs to the chain
// alone. The hit is made by the second glow's own task, so its timing hangs on that task and not
// on the chain.
constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppSclMove, ppp::pppColMove,
                                        ppp::pppRandUpFV, ppp::pppDrawMatrixFront, ppp::pppDrawShape);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 2}, {3, 1}, {6, 1}}), kPrograms, 2);

constexpr int32_t kEmitFrames = 10;
constexpr int32_t kParticlesPerFrame = 6;

constinit int32_t EmitFrames = 0;

constexpr ChainObject kO1 = ChainOnCharacter(0, 0x10, 0.15f, 1).At(0, -12, 0);
constexpr ChainObject kO2 = ChainOnCharacter(0, 0x10, 0.8f, 0);

int O1(HostTask* task) { return ChainObjectStep(task, kO1, ChainCaster()); }
int O2Hit(HostTask* task) {
  for (int32_t i = 0; i < ChainTargetCount(); ++i) Host::TargetHit(ChainTarget(i), 0);
  return ChainEndOnShowDone(task);
}
// Placing and showing are separate calls here, unlike in O1, so that the task can go on to its own
// hit step 10 later.
int O2(HostTask* task) {
  ChainObjectPlace(task, kO2, ChainCaster());
  ChainObjectShow(task, kO2);
  return ChainNextAfter(task, &O2Hit, 10);
}

int Spell0522Particle(HostTask* task) {
  const float spin = ChainRandom() * 360.0f;
  const float size = ChainRandom() * 0.06f + 0.02f;
  const int32_t point = (rand() & 1) != 0 ? 15 : 26;
  float p[4];
  // The point is read once, at spawn, so a particle does not follow the caster afterwards.
  ChainCopyVec(p, Host::CharacterGetPointPosition(ChainCaster(), point));
  p[1] += ChainRandom() * 5.0f;
  const float angle = ChainRandom() * kTwoPi;
  const float speed = ChainRandom() * 0.6f;
  const float rise = ChainRandom() * 0.2f;
  task->displayFlags |= 0x4000;
  ChainSetVec(task->position, p[0], p[1], p[2]);
  ChainSetVec(task->velocity, FCos(angle) * speed, rise, FSin(angle) * speed);
  ChainSetVec(task->rotation, 0.0f, 0.0f, spin);
  ChainSetScale(task, size);
  ChainSetVec(task->scaleChange, 0.02f, 0.02f, 0.02f);
  // Over the particle's 20 frames this takes off 0.9 in all (20 x 0.045), while the scale grows by
  // 0.4.
  ChainSetAlphaChange(task, -0.045f);
  Host::HostTaskShow2(HostTaskContext, task, 0);
  return ChainEndAfter(task, 20);
}

int ActionEnd(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 179);
  return ChainEndAfter(task, 10);
}
int Action(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 178);
  return ChainNextOnAction(task, &ActionEnd, ChainCaster());
}

// --- the main chain ---

int S7(HostTask* task) {
  // This comes 8 after the glow is spawned and the hit 10 after the glow is shown, so the caster
  // is hidden shortly before the targets are hit.
  Host::CharacterSetVisible(ChainCaster(), 0);
  return ChainNextOn(task, &StepChainFinishNowStep, &HostFwd_HostWaitChainEnd);
}
int S6(HostTask* task) {
  ChainSpawn(&O2);
  return ChainNextAfter(task, &S7, 8);
}
// Ten frames of emission; the step runs again each frame until then.
int Spell0522EmitStep(HostTask* task) {
  for (int32_t i = 0; i < kParticlesPerFrame; ++i) ChainSpawn(&Spell0522Particle);
  // Counting before the test makes the tenth run the last, which gives 60 particles in all.
  EmitFrames += 1;
  if (EmitFrames >= kEmitFrames) return ChainNextAfter(task, &S6, 10);
  return 0;
}
int S4(HostTask* task) {
  ChainSpawn(&O1);
  return ChainNextAfter(task, &Spell0522EmitStep, 2);
}
int S3(HostTask* task) {
  Host::HostTaskPlaySound(0);
  ChainSpawn(&Action);
  return ChainNextAfter(task, &S4, 84);
}

int Spell0522FirstStep(HostTask* task) {
  // The counter is static and stands at 10 after a play; without this reset a replay in the same
  // loaded module would emit for one frame only.
  EmitFrames = 0;
  return ChainNextOn(task, &StepChainOpeningStep<&S3>, &HostFwd_HostWaitChainStart);
}

}  // namespace

STEP_CHAIN_EFFECT(522, &Spell0522FirstStep);
