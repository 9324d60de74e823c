// Effect 0618: the multi-hit effect; it dims the scene to 0.5; hits a quarter second into each slot; the fourth
// program set of its package.
#include "effects/families/ego_member.h"
#include "effects/families/multi_hit/multi_hit.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {
constexpr MultiHitMember kMember = {true, 0.5f, 22, 40, kMultiHitNoMotion, kMultiHitSlotG};
}  // namespace

extern "C" constinit const MultiHitMember MultiHitThisMember = kMember;

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppSclAccele, ppp::pppSclMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandUpFV, ppp::pppSRandFV, ppp::pppParMatrix, ppp::pppDrawMatrixFront, ppp::pppKeShpTail2);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 4}, {3, 4}, {6, 1}}), kPrograms, 1, 4);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '1', '8'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constinit const EgoStartForm kStart = MultiHitStartForm(kMember, &Resources.package, Resources.table.entry, 3);

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &EgoStandardStart<kStart>, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
