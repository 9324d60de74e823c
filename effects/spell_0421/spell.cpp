// Effect 0421: the sweep chain with its first set of numbers. While the
// caster acts (192, 193, 194), particles fan out of its point 11 across the
// target group and back; every particle of the return sweep tests the
// targets within 10 units. The sweep starts with the effect switch off and a
// view set for the scene.
#include "effects/families/step_chain/sweep_chain.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppRandFV,
                                        ppp::pppSMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawShape, ppp::pppKeShpTail);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 4}, {3, 2}, {6, 2}}), kPrograms, 3);

constexpr InfoBlockDesc kInfo{.number = {'0', '4', '2', '1'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr StepChainDescription kChain = {&Package.package, Package.tableList, &Spell0421FirstStep};

}  // namespace

extern "C" constinit const SweepMember SweepThisMember = {
    .viewPoint = 11,
    .viewModeByScene = 1,
    .switchOff = 1,
    .actions = {192, 193, 194},
    .waits = {25, 90},
    .sourcePoint = 11,
    .sourceOffset = {0.0f, 0.0f, 0.0f, 0.0f},
    .casterGlow = {.attach = ChainAttach::Point,
                   .attachArg = 11,
                   .flags = 0x100,
                   .hasPosition = 0,
                   .hasRotation = 1,
                   .position = {},
                   .rotation = {0.0f, -90.0f, 0.0f},
                   .scale = 0.1f,
                   .display = 2},
    .divisor = 38,
    .outFrames = 38,
    .backFrames = 39,
    .proximityFrom = 0,
    .proximityRadius = 10.0f,
};

EFFECT_OVERLAY_TABLE(StepChainOverlayTable(&StepChainStartLarge<kChain>, &InfoBlock));
