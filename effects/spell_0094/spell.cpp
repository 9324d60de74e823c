// Effect 0094: the single-target effect at point 17 of the first target; a burst at the hit and a late particle
// below the first; the first target's size picks the program, the scale and the hit moment.
#include "effects/families/ego_member.h"
#include "effects/families/single_target/single_target.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppSclAccele, ppp::pppSclMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandUpFV, ppp::pppSRandFV, ppp::pppParMatrix, ppp::pppDrawMatrixFront, ppp::pppKeShpTail2);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 3}, {3, 3}, {6, 2}}), kPrograms, 4, 1);

constinit EgoWorkBuffer<0x100000> Work = {};

constexpr InfoBlockDesc kInfo{.number = {'0', '0', '9', '4'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

}  // namespace

extern "C" constinit const SingleTargetMember SingleTargetThisMember = {
    .package = &Resources.package,
    .table = Resources.table.entry,
    .workBuffer = Work.work,
    .workSize = 0x100000,
    .soundBank = true,
    .colourDim = {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f},
    .backgroundDim = {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f},
    .largeTest = true,
    .program = 0,
    .programLarge = 3,
    .k = 0.24f,
    .kLarge = 0.96f,
    .secondSound = true,
    .hitTime = 1.0f,
    .hitTimeLarge = 1.3f,
    .restoreTime = 2.0f,
    .form = SingleTargetForm::BurstLate,
};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &SingleTargetStart, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
