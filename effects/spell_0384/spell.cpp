// Effect 0384: the sweep chain with its second set of numbers. While the
// caster acts (178, 179, 180), particles fan out of its point 74 across the
// target group, then back and across again; particle A of the return sweep
// tests the targets within 5 units from its frame 25 on.
#include "effects/families/step_chain/sweep_chain.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {

constexpr auto kPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppColor, ppp::pppSRandFV,
                 ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawShape);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 4}, {3, 2}, {6, 2}}), kPrograms, 3);

constexpr InfoBlockDesc kInfo{.number = {'0', '3', '8', '4'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr StepChainDescription kChain = {&Package.package, Package.tableList, &Spell0421FirstStep};

}  // namespace

extern "C" constinit const SweepMember SweepThisMember = {
    .viewPoint = 74,
    .viewModeByScene = 0,
    .switchOff = 0,
    .actions = {178, 179, 180},
    .waits = {30, 60},
    .sourcePoint = 74,
    .sourceOffset = {-4.0f, 0.0f, 0.0f, 0.0f},
    .casterGlow = {.attach = ChainAttach::Point,
                   .attachArg = 73,
                   .flags = 0x100,
                   .hasPosition = 1,
                   .hasRotation = 1,
                   .position = {3.5f, 0.5f, 0.0f},
                   .rotation = {0.0f, -90.0f, 0.0f},
                   .scale = 0.2f,
                   .display = 2},
    .divisor = 25,
    .outFrames = 26,
    .backFrames = 51,
    .proximityFrom = 25,
    .proximityRadius = 5.0f,
};

EFFECT_OVERLAY_TABLE(StepChainOverlayTable(&StepChainStartLarge<kChain>, &InfoBlock));
