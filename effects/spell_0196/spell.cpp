// Effect 0196: one object on the first target, its sound played just before it shows; the screen is dimmed
// meanwhile, the target is hit 30 frames after the object starts, and the chain finishes with a last wait for
// the host's chain end.
#include "effects/families/step_chain/target_object_chain.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {

constexpr auto kPrograms =
    MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppDrawMatrix, ppp::pppDrawShape);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 1}, {3, 1}, {6, 1}}), kPrograms, 2);

constexpr InfoBlockDesc kInfo{.number = {'0', '1', '9', '6'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr StepChainDescription kChain = {&Package.package, Package.tableList, &TargetObjectFirstStep};

}  // namespace

extern "C" constinit const TargetObjectMember TargetObjectThisMember = {
    .object = {.attach = ChainAttach::Character,
               .attachArg = 3,
               .flags = 0x40,
               .hasPosition = 0,
               .hasRotation = 0,
               .position = {0.0f, 0.0f, 0.0f},
               .rotation = {},
               .scale = 0.07f,
               .display = 0},
    .sound = TargetObjectSound::BeforeShow,
    .dimScreen = 1,
    .finishWithWait = 1,
};

EFFECT_OVERLAY_TABLE(StepChainOverlayTable(&StepChainStart<kChain>, &InfoBlock));
