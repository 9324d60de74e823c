// Effect 0090: the single-target effect at point 17 of the first target; sound 1 at once and sound 0 at 0.1 s,
// the hit at 0.8 s.
#include "effects/families/ego_member.h"
#include "effects/families/single_target/single_target.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppMove, ppp::pppAngMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl2);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 2}, {3, 2}, {6, 2}}), kPrograms, 1, 1);

constinit EgoWorkBuffer<0x100000> Work = {};

constexpr InfoBlockDesc kInfo{.number = {'0', '0', '9', '0'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

}  // namespace

extern "C" constinit const SingleTargetMember SingleTargetThisMember = {
    .package = &Resources.package,
    .table = Resources.table.entry,
    .workBuffer = Work.work,
    .workSize = 0x100000,
    .soundBank = true,
    .colourDim = {0.5f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f},
    .backgroundDim = {0.5f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f},
    .largeTest = false,
    .program = 0,
    .programLarge = 0,
    .k = 0.9f,
    .kLarge = 0.9f,
    .secondSound = true,
    .hitTime = 0.8f,
    .hitTimeLarge = 0.8f,
    .restoreTime = 2.0f,
    .form = SingleTargetForm::LateSound,
};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &SingleTargetStart, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
