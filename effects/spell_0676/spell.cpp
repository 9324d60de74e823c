// Effect 0676: the multi-hit effect; it dims the scene to 0.5; each hit reported as its slot starts.
#include "effects/families/ego_member.h"
#include "effects/families/multi_hit/multi_hit.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {
constexpr MultiHitMember kMember = {true, 0.5f, 20, 40, kMultiHitNoMotion, kMultiHitSlotC};
}  // namespace

extern "C" constinit const MultiHitMember MultiHitThisMember = kMember;

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppMove, ppp::pppColMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFV, ppp::pppSMatrix, ppp::pppDrawMatrix, ppp::pppDrawShape);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 2}, {3, 2}, {6, 1}}), kPrograms, 1, 1);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '7', '6'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constinit const EgoStartForm kStart = MultiHitStartForm(kMember, &Resources.package, Resources.table.entry);

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &EgoStandardStart<kStart>, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
