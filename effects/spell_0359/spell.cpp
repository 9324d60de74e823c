// Effect 0359: the caster dashes at the targets leaving glows and
// afterimages, strikes all of them at once with a screen shake and a screen
// effect, dashes back and ends with a last flourish. The two emitters share
// one count of emissions: each of their per-frame calls uses one.
#include "effects/families/step_chain/chain.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppColMove, ppp::pppColor,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdlSemi, ppp::pppDrawShape);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 2}, {3, 1}, {6, 2}}), kPrograms, 2);

struct EmitState {
  int32_t emitCount;  // emissions left
  int32_t emitTotal;  // emissions of the current burst
};
constinit EmitState S = {};

void Burst(int32_t emissions) {
  S.emitTotal = emissions;
  S.emitCount = emissions;
}

constexpr ChainObject kStrikeGlow = ChainOnCharacter(0, 0x40, 0.9f, 0);
constexpr ChainObject kCasterGlow = ChainOnCharacter(0, 0x40, 0.5f, 1).At(0, -1, 0);

int StrikeGlow(HostTask* task) {
  Host::HostTaskPlaySound(1);
  return ChainObjectStep(task, kStrikeGlow, ChainCaster());
}
int CasterGlow(HostTask* task) { return ChainObjectStep(task, kCasterGlow, ChainCaster()); }

// Its alpha is read when it first runs, after the emitter lowered the count;
// its point (27 or 43) is word 0 of its entry.
int Spell0359Afterimage(HostTask* task) {
  const float alpha = static_cast<float>(S.emitCount + 1) / static_cast<float>(S.emitTotal > 0 ? S.emitTotal : 1);
  const float spin = ChainRandom() * 360.0f;
  Host::HostTaskAttachToCharacterPoint(task, ChainCaster(), static_cast<int32_t>(ChainEntry(task).word0));
  Host::HostTaskSetFlags(task, 0x40);
  task->displayFlags |= 0x4000;
  ChainSetVec(task->rotation, 0.0f, 0.0f, spin);
  ChainSetVec(task->colour, 0.8f, 0.75f, 0.7f, alpha);
  ChainSetScale(task, 0.55f);
  Host::HostTaskShow2(HostTaskContext, task, 0);
  return ChainEndAfter(task, 32);
}

int Spell0359GlowEmitter(HostTask* task) {
  if (S.emitCount > 0) {
    ChainSpawn(&CasterGlow);
    S.emitCount -= 1;
    return 0;
  }
  return ChainNext(task, &StepChainEndStep);
}

int Spell0359AfterimageEmitter(HostTask* task) {
  if (S.emitCount > 0) {
    ChainEntry(ChainSpawn(&Spell0359Afterimage)).word0 = 27;
    ChainEntry(ChainSpawn(&Spell0359Afterimage)).word0 = 43;
    S.emitCount -= 1;
    return 0;
  }
  return ChainNext(task, &StepChainEndStep);
}

// --- the main chain ---

int S7(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 181);
  Burst(3);
  ChainSpawn(&Spell0359GlowEmitter);
  return ChainNextOnAction(task, &StepChainFinishStep, ChainCaster());
}
int S6(HostTask* task) {
  Host::CharacterMoveTo(ChainCaster(), 1, 0, 0, 24, 32, 32, 0.0f, 0, 0, 0);
  Host::CharacterRequestAction(ChainCaster(), 180);
  Burst(1);
  return ChainNextOnAction(task, &S7, ChainCaster());
}
int S5(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 179);
  ChainSpawn(&StrikeGlow);
  Host::ShakeStart(4, kPi, 30, 10, 4);
  Host::ScreenEffectStart(2, 64, 30);
  Host::TargetHit(-5, 0);
  return ChainNextOnAction(task, &S6, ChainCaster());
}
int S4(HostTask* task) {
  ChainSpawn(&Spell0359AfterimageEmitter);
  return ChainNextOnAction(task, &S5, ChainCaster());
}
int S3(HostTask* task) {
  Host::HostTaskPlaySound(0);
  Host::CharacterMoveTo(ChainCaster(), 2, 0, 0, 32, 32, 32, 0.0f, 0, 0, 0);
  Host::CharacterRequestAction(ChainCaster(), 178);
  ChainSpawn(&Spell0359GlowEmitter);
  return ChainNextAfter(task, &S4, 4);
}

int Spell0359FirstStep(HostTask* task) {
  Burst(8);
  return ChainNextOn(task, &StepChainOpeningStep<&S3>, &HostFwd_HostWaitChainStart);
}

}  // namespace

STEP_CHAIN_EFFECT(359, &Spell0359FirstStep);
