// Effect 0079: a short effect; one small particle and two sounds at the first target, all targets hit at 0.12 s.
#include "effects/families/ego_member.h"
#include "effects/families/short_effect/short_effect.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppMove, ppp::pppAngMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl2);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 2}, {3, 2}, {6, 2}}), kPrograms, 1, 1);

constinit EgoWorkBuffer<0x100000> Work = {};

constexpr InfoBlockDesc kInfo{.number = {'0', '0', '7', '9'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr ShortEffectMember kMember = {
    .form = ShortEffectForm::PointHit,
    .package = &Resources.package,
    .table = Resources.table.entry,
    .workBuffer = Work.work,
    .workSize = 0x100000,
    .programSetItem = 0,
    .k = 0.2f,
    .hitTime = 0.12f,
};

}  // namespace

extern "C" constinit const ShortEffectMember ShortEffectThisMember = kMember;

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &ShortEffectStart, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
