// Effect 0678: the multi-hit effect; it dims the scene to 0.3; hits 0.7 s into each slot, particle program 1.
#include "effects/families/ego_member.h"
#include "effects/families/multi_hit/multi_hit.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {
constexpr MultiHitMember kMember = {true, 0.3f, 28, 60, kMultiHitNoMotion, kMultiHitSlotB};
}  // namespace

extern "C" constinit const MultiHitMember MultiHitThisMember = kMember;

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppMove, ppp::pppAngMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl2);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 2}, {3, 2}, {6, 1}}), kPrograms, 2, 1);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '7', '8'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constinit const EgoStartForm kStart = MultiHitStartForm(kMember, &Resources.package, Resources.table.entry);

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &EgoStandardStart<kStart>, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
