// Effect 0521: two glows at the caster around its actions; no hit.
#include "effects/families/step_chain/chain.h"

namespace {

// The main chain is a single task that steps from S3 to S6, while the action and both glows run as
// tasks of their own that it spawns. It moves on by fixed delays and does not wait for those
// tasks, so a change in the length of an action needs the delays checked by hand. Only its last
// step waits, on the host's chain-end condition.
constexpr auto kPrograms =
    MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppDrawMatrix, ppp::pppDrawMdlTs, ppp::pppDrawShape);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 2}, {3, 1}, {6, 1}}), kPrograms, 2);

constexpr ChainObject kO1 = ChainAtPoint(35, 0x10, 0.13f, 1).At(0, -2, 0);
constexpr ChainObject kO2 = ChainOnCharacter(0, 0x10, 0.13f, 0).Turned(0, 180, 0);

int O1(HostTask* task) { return ChainObjectStep(task, kO1, ChainCaster()); }
int O2(HostTask* task) { return ChainObjectStep(task, kO2, ChainCaster()); }

int ActionEnd(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 187);
  ChainEndTask(task);
  return 0;
}
int Action(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 186);
  return ChainNextOnAction(task, &ActionEnd, ChainCaster());
}

// --- the main chain ---

int S6(HostTask* task) {
  ChainSpawn(&O2);
  return ChainNextOn(task, &StepChainFinishNowStep, &HostFwd_HostWaitChainEnd);
}
int S5(HostTask* task) {
  Host::HostTaskPlaySound(0);
  return ChainNextAfter(task, &S6, 54);
}
int S4(HostTask* task) {
  ChainSpawn(&O1);
  return ChainNextAfter(task, &S5, 5);
}
// The delays add up from here: the first glow is spawned at 70, the sound plays at 75 and the
// second glow follows at 129 (70 + 5 + 54).
int S3(HostTask* task) {
  ChainSpawn(&Action);
  return ChainNextAfter(task, &S4, 70);
}

}  // namespace

STEP_CHAIN_EFFECT(521, &StepChainFirstStep<&StepChainOpeningStep<&S3>>);
