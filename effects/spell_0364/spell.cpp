// Effect 0364: one object a little above the first target, its sound played before it is set up; the screen is
// dimmed meanwhile and the target is hit 30 frames after the object starts.
#include "effects/families/step_chain/target_object_chain.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {

constexpr auto kPrograms =
    MakePppTable(ppp::pppMove, ppp::pppSclMove, ppp::pppColor, ppp::pppDrawMatrixFront, ppp::pppDrawShape);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 1}, {3, 1}, {6, 1}}), kPrograms, 2);

constexpr InfoBlockDesc kInfo{.number = {'0', '3', '6', '4'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr StepChainDescription kChain = {&Package.package, Package.tableList, &TargetObjectFirstStep};

}  // namespace

extern "C" constinit const TargetObjectMember TargetObjectThisMember = {
    .object = {.attach = ChainAttach::Character,
               .attachArg = 6,
               .flags = 0x40,
               .hasPosition = 1,
               .hasRotation = 0,
               .position = {0.0f, -2.0f, 0.0f},
               .rotation = {},
               .scale = 0.08f,
               .display = 0},
    .sound = TargetObjectSound::First,
    .dimScreen = 1,
    .finishWithWait = 0,
};

EFFECT_OVERLAY_TABLE(StepChainOverlayTable(&StepChainStart<kChain>, &InfoBlock));
