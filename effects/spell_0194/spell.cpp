// Effect 0194: a stretching beam from the caster's point 140 to the first
// target's aim point, a glow at the caster's hand and one at the target, and
// the hit.
#include "effects/families/step_chain/chain.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppSclMove, ppp::pppColMove,
                                        ppp::pppDrawMatrix, ppp::pppDrawShape, ppp::pppKeShpTail);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 2}, {3, 1}, {6, 3}}), kPrograms, 2);

constexpr int32_t kHandPoint = 140;

constexpr ChainObject kO1 = ChainAtPoint(kHandPoint, 0, 0.2f, 1).At(-1.9f, 0, 0).Turned(0, 0, 90);
constexpr ChainObject kO2 = ChainOnCharacter(6, 0x10, 0.2f, 0);

int O1(HostTask* task) { return ChainObjectStep(task, kO1, ChainCaster()); }
int O2(HostTask* task) {
  Host::HostTaskPlaySound(2);
  return ChainObjectStep(task, kO2, ChainFirstTarget());
}

// The beam starts no display of its own: its fields move it from the hand
// to the target in 10 frames while it stretches and fades.
int Spell0194Beam(HostTask* task) {
  task->displayFlags |= 0x2000;
  float p[4], a[4];
  ChainCopyVec(p, Host::CharacterGetPointPosition(ChainCaster(), kHandPoint));
  ChainCopyVec(a, Host::CharacterGetAimPoint(ChainFirstTarget(), 6));
  float d[4] = {a[0] - p[0], a[1] - p[1], a[2] - p[2], a[3] - p[3]};
  Host::VecNormalizeInPlace(d);
  float s[3], e[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = p[i] - 14.0f * d[i];
    e[i] = a[i] - 18.0f * d[i];
  }
  ChainSetVec(task->position, s[0], s[1], s[2]);
  ChainSetVec(task->velocity, (e[0] - s[0]) * 0.1f, (e[1] - s[1]) * 0.1f, (e[2] - s[2]) * 0.1f);
  ChainSetVec(task->rotation, 90.0f, 0.0f, 0.0f);
  ChainSetVec(task->scale, 0.05f, 0.4f, 0.05f);
  ChainSetVec(task->scaleChange, -0.00049f, 0.01f, -0.0049f);
  ChainSetAlphaChange(task, -0.09f);
  return ChainEndAfter(task, 10);
}

// --- the main chain ---

int S6(HostTask* task) {
  Host::TargetHit(ChainFirstTarget(), 0);
  return ChainNextOnAction(task, &StepChainFinishStep, ChainCaster());
}
int S5(HostTask* task) {
  ChainSpawn(&O2);
  return ChainNextAfter(task, &S6, 2);
}
int S4(HostTask* task) {
  Host::HostTaskPlaySound(0);
  Host::HostTaskPlaySound(1);
  ChainSpawn(&O1);
  ChainSpawn(&Spell0194Beam);
  return ChainNextAfter(task, &S5, 10);
}
int S3(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 98);
  return ChainNextAfter(task, &S4, 43);
}

}  // namespace

STEP_CHAIN_EFFECT(194, &StepChainFirstStep<&StepChainOpeningStep<&S3>>);
