// Effect 0330: a short effect; one burst per character of the host's list, every 13 frames, each character hit
// with its burst's third particle; the third program set of its package.
#include "effects/families/ego_member.h"
#include "effects/families/short_effect/short_effect.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppMove, ppp::pppColMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFV, ppp::pppSMatrix, ppp::pppDrawMatrix, ppp::pppDrawShape);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 2}, {3, 2}, {6, 1}}), kPrograms, 1, 3);

constinit EgoWorkBuffer<0x100000> Work = {};

constexpr InfoBlockDesc kInfo{.number = {'0', '3', '3', '0'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr ShortEffectMember kMember = {
    .form = ShortEffectForm::Visit,
    .package = &Resources.package,
    .table = Resources.table.entry,
    .workBuffer = Work.work,
    .workSize = 0x100000,
    .programSetItem = 2,
    .k = 0.0f,
    .hitTime = 0.0f,
};

constinit const EgoStartForm kStart = ShortEffectVisitStartForm(kMember);

}  // namespace

extern "C" constinit const ShortEffectMember ShortEffectThisMember = kMember;

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &EgoStandardStart<kStart>, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
