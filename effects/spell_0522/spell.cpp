// Effect 0522: while a parallel task plays the caster's actions, particles
// rise from two points of the caster for ten frames, a large glow follows,
// every target is hit and the caster vanishes.
#include "effects/families/step_chain/chain.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppSclMove, ppp::pppColMove,
                                        ppp::pppRandUpFV, ppp::pppDrawMatrixFront, ppp::pppDrawShape);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 2}, {3, 1}, {6, 1}}), kPrograms, 2);

constexpr int32_t kEmitFrames = 10;
constexpr int32_t kParticlesPerFrame = 6;

constinit int32_t EmitFrames = 0;

constexpr ChainObject kO1 = ChainOnCharacter(0, 0x10, 0.15f, 1).At(0, -12, 0);
constexpr ChainObject kO2 = ChainOnCharacter(0, 0x10, 0.8f, 0);

int O1(HostTask* task) { return ChainObjectStep(task, kO1, Caster()); }
int O2Hit(HostTask* task) {
  for (int32_t i = 0; i < TargetCount(); ++i) Host::TargetHit(Target(i), 0);
  return EndOnShowDone(task);
}
int O2(HostTask* task) {
  ChainObjectPlace(task, kO2, Caster());
  ChainObjectShow(task, kO2);
  return NextAfter(task, &O2Hit, 10);
}

int Spell0522Particle(HostTask* task) {
  const float spin = ChainRandom() * 360.0f;
  const float size = ChainRandom() * 0.06f + 0.02f;
  const int32_t point = (rand() & 1) != 0 ? 15 : 26;
  float p[4];
  CopyVec(p, Host::CharacterGetPointPosition(Caster(), point));
  p[1] += ChainRandom() * 5.0f;
  const float angle = ChainRandom() * kTwoPi;
  const float speed = ChainRandom() * 0.6f;
  const float rise = ChainRandom() * 0.2f;
  task->displayFlags |= 0x4000;
  SetVec(task->position, p[0], p[1], p[2]);
  SetVec(task->velocity, FCos(angle) * speed, rise, FSin(angle) * speed);
  SetVec(task->rotation, 0.0f, 0.0f, spin);
  SetScale(task, size);
  SetVec(task->scaleChange, 0.02f, 0.02f, 0.02f);
  SetAlphaChange(task, -0.045f);
  Host::HostTaskShow2(HostTaskContext, task, 0);
  return EndAfter(task, 20);
}

int ActionEnd(HostTask* task) {
  Host::CharacterRequestAction(Caster(), 179);
  return EndAfter(task, 10);
}
int Action(HostTask* task) {
  Host::CharacterRequestAction(Caster(), 178);
  return NextOnAction(task, &ActionEnd, Caster());
}

// --- the main chain ---

int S7(HostTask* task) {
  Host::CharacterSetVisible(Caster(), 0);
  return NextOn(task, &StepChainFinishNowStep, &HostFwd_HostWaitChainEnd);
}
int S6(HostTask* task) {
  Spawn(&O2);
  return NextAfter(task, &S7, 8);
}
// Ten frames of emission; the step runs again each frame until then.
int Spell0522EmitStep(HostTask* task) {
  for (int32_t i = 0; i < kParticlesPerFrame; ++i) Spawn(&Spell0522Particle);
  EmitFrames += 1;
  if (EmitFrames >= kEmitFrames) return NextAfter(task, &S6, 10);
  return 0;
}
int S4(HostTask* task) {
  Spawn(&O1);
  return NextAfter(task, &Spell0522EmitStep, 2);
}
int S3(HostTask* task) {
  Host::HostTaskPlaySound(0);
  Spawn(&Action);
  return NextAfter(task, &S4, 84);
}

int Spell0522FirstStep(HostTask* task) {
  EmitFrames = 0;
  return NextOn(task, &StepChainOpeningStep<&S3>, &HostFwd_HostWaitChainStart);
}

}  // namespace

STEP_CHAIN_EFFECT(522, &Spell0522FirstStep);
