// Effect 0077: a short effect; a burst of four particles at the first target, all targets hit with the third and
// the fourth; the second program set of its package.
#include "effects/families/ego_member.h"
#include "effects/families/short_effect/short_effect.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppSclAccele, ppp::pppSclMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandUpFV, ppp::pppSRandFV, ppp::pppParMatrix, ppp::pppDrawMatrixFront, ppp::pppKeShpTail2);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 2}, {3, 2}, {6, 2}}), kPrograms, 1, 2);

constinit EgoWorkBuffer<0x200000> Work = {};

constexpr InfoBlockDesc kInfo{.number = {'0', '0', '7', '7'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr ShortEffectMember kMember = {
    .form = ShortEffectForm::PointBurst,
    .package = &Resources.package,
    .table = Resources.table.entry,
    .workBuffer = Work.work,
    .workSize = 0x200000,
    .programSetItem = 1,
    .k = 0.0f,
    .hitTime = 0.0f,
};

}  // namespace

extern "C" constinit const ShortEffectMember ShortEffectThisMember = kMember;

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &ShortEffectStart, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
