// Effect 0083: the single-target effect at point 17 of the first target; particle program 3, the hit at 0.25 s.
#include "effects/families/ego_member.h"
#include "effects/families/single_target/single_target.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppAngAccele, ppp::pppColAccele, ppp::pppAngMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
    ppp::pppColor, ppp::pppRandHCV, ppp::pppSMatrix, ppp::pppKeDMat, ppp::pppDrawShape, ppp::pppKeShpTail3);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 3}, {3, 3}, {6, 2}}), kPrograms, 4, 1);

constinit EgoWorkBuffer<0x100000> Work = {};

constexpr InfoBlockDesc kInfo{.number = {'0', '0', '8', '3'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

}  // namespace

extern "C" constinit const SingleTargetMember SingleTargetThisMember = {
    .package = &Resources.package,
    .table = Resources.table.entry,
    .workBuffer = Work.work,
    .workSize = 0x100000,
    .soundBank = true,
    .colourDim = {0.5f, 0.5f, 0.5f, 1.0f},
    .backgroundDim = {0.5f, 0.5f, 0.5f, 0.5f},
    .largeTest = false,
    .program = 3,
    .programLarge = 3,
    .k = 1.0f,
    .kLarge = 1.0f,
    .secondSound = true,
    .hitTime = 0.25f,
    .hitTimeLarge = 0.25f,
    .restoreTime = 1.0f,
    .form = SingleTargetForm::Standard,
};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &SingleTargetStart, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
