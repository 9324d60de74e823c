// Effect 0089: the single-target effect at point 17 of the first target; one sound and no sound bank, the hit at
// 0.5 s.
#include "effects/families/ego_member.h"
#include "effects/families/single_target/single_target.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppMove, ppp::pppColMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFV, ppp::pppSMatrix, ppp::pppDrawMatrix, ppp::pppDrawShape);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 2}, {3, 2}, {6, 1}}), kPrograms, 1, 1);

constinit EgoWorkBuffer<0x200000> Work = {};

constexpr InfoBlockDesc kInfo{.number = {'0', '0', '8', '9'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

}  // namespace

extern "C" constinit const SingleTargetMember SingleTargetThisMember = {
    .package = &Resources.package,
    .table = Resources.table.entry,
    .workBuffer = Work.work,
    .workSize = 0x200000,
    .soundBank = false,
    .colourDim = {0.5f, 0.5f, 0.5f, 1.0f},
    .backgroundDim = {0.5f, 0.5f, 0.5f, 0.5f},
    .largeTest = false,
    .program = 0,
    .programLarge = 0,
    .k = 1.1f,
    .kLarge = 1.1f,
    .secondSound = false,
    .hitTime = 0.5f,
    .hitTimeLarge = 0.5f,
    .restoreTime = 1.0f,
    .form = SingleTargetForm::Standard,
};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &SingleTargetStart, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
