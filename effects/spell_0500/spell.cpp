// Effect 0500: the multi-hit effect; it keeps the scene's colours; no dim; hits 0.5 s into each slot; caster
// motion 106 after the last hit, waited for.
#include "effects/families/ego_member.h"
#include "effects/families/multi_hit/multi_hit.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {
constexpr MultiHitMember kMember = {false, 1.0f, 17, 0, 106, kMultiHitSlotE};
}  // namespace

extern "C" constinit const MultiHitMember MultiHitThisMember = kMember;

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppMove, ppp::pppAngMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl2);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 2}, {3, 2}, {6, 1}}), kPrograms, 2, 1);

constexpr InfoBlockDesc kInfo{.number = {'0', '5', '0', '0'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constinit const EgoStartForm kStart = MultiHitStartForm(kMember, &Resources.package, Resources.table.entry);

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &EgoStandardStart<kStart>, .calc = &EgoLoadGate<EgoGateForm::NoWait>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
