// Effect 0096: the single-target effect at point 17 of the first target; the first target's size picks the
// program; the hit at 0.95 s.
#include "effects/families/ego_member.h"
#include "effects/families/single_target/single_target.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppAngAccele, ppp::pppColAccele, ppp::pppAngMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
    ppp::pppColor, ppp::pppRandHCV, ppp::pppSMatrix, ppp::pppKeDMat, ppp::pppDrawShape, ppp::pppKeShpTail3);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 2}, {3, 2}, {6, 2}}), kPrograms, 2, 1);

constinit EgoWorkBuffer<0x200000> Work = {};

constexpr InfoBlockDesc kInfo{.number = {'0', '0', '9', '6'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

}  // namespace

extern "C" constinit const SingleTargetMember SingleTargetThisMember = {
    .package = &Resources.package,
    .table = Resources.table.entry,
    .workBuffer = Work.work,
    .workSize = 0x200000,
    .soundBank = true,
    .colourDim = {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f},
    .backgroundDim = {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f},
    .largeTest = true,
    .program = 0,
    .programLarge = 1,
    .k = 1.0f,
    .kLarge = 1.0f,
    .secondSound = true,
    .hitTime = 0.95f,
    .hitTimeLarge = 0.95f,
    .restoreTime = 2.0f,
    .form = SingleTargetForm::Standard,
};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &SingleTargetStart, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
