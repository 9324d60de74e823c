// Effect 0521: two glows at the caster around its actions; no hit.
#include "effects/families/step_chain/chain.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {

constexpr auto kPrograms =
    MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppDrawMatrix, ppp::pppDrawMdlTs, ppp::pppDrawShape);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 2}, {3, 1}, {6, 1}}), kPrograms, 2);

constexpr InfoBlockDesc kInfo{.number = {'0', '5', '2', '1'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr ChainObject kO1 = {.attach = ChainAttach::Point,
                             .attachArg = 35,
                             .flags = 0x10,
                             .hasPosition = 1,
                             .hasRotation = 0,
                             .position = {0, -2, 0},
                             .rotation = {},
                             .scale = 0.13f,
                             .display = 1};
constexpr ChainObject kO2 = {.attach = ChainAttach::Character,
                             .attachArg = 0,
                             .flags = 0x10,
                             .hasPosition = 0,
                             .hasRotation = 1,
                             .position = {},
                             .rotation = {0, 180, 0},
                             .scale = 0.13f,
                             .display = 0};

int O1(HostTask* task) { return ChainObjectStep(task, kO1, Caster()); }
int O2(HostTask* task) { return ChainObjectStep(task, kO2, Caster()); }

int ActionEnd(HostTask* task) {
  Host::CharacterRequestAction(Caster(), 187);
  EndTask(task);
  return 0;
}
int Action(HostTask* task) {
  Host::CharacterRequestAction(Caster(), 186);
  return NextOnAction(task, &ActionEnd, Caster());
}

// --- the main chain ---

int S6(HostTask* task) {
  Spawn(&O2);
  return NextOn(task, &StepChainFinishNowStep, &HostFwd_HostWaitChainEnd);
}
int S5(HostTask* task) {
  Host::HostTaskPlaySound(0);
  return NextAfter(task, &S6, 54);
}
int S4(HostTask* task) {
  Spawn(&O1);
  return NextAfter(task, &S5, 5);
}
int S3(HostTask* task) {
  Spawn(&Action);
  return NextAfter(task, &S4, 70);
}

constexpr StepChainDescription kChain = {&Package.package, Package.tableList,
                                         &StepChainFirstStep<&StepChainOpeningStep<&S3>>};

}  // namespace

EFFECT_OVERLAY_TABLE(StepChainOverlayTable(&StepChainStart<kChain>, &InfoBlock));
