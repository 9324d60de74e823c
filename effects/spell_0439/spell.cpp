// Effect 0439: the multi-hit effect; it dims the scene to 0.3; two-particle slots whose hit comes one second in,
// with a burst above the point; caster motion 114 after the last hit.
#include "effects/families/ego_member.h"
#include "effects/families/multi_hit/multi_hit.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {
constexpr MultiHitMember kMember = {true, 0.3f, 28, 60, 114, kMultiHitSlotA};
}  // namespace

extern "C" constinit const MultiHitMember MultiHitThisMember = kMember;

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppSclAccele, ppp::pppSclMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandUpFV, ppp::pppSRandFV, ppp::pppParMatrix, ppp::pppDrawMatrixFront, ppp::pppKeShpTail2);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 3}, {3, 3}, {6, 1}}), kPrograms, 3, 1);

constexpr InfoBlockDesc kInfo{.number = {'0', '4', '3', '9'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constinit const EgoStartForm kStart = MultiHitStartForm(kMember, &Resources.package, Resources.table.entry);

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &EgoStandardStart<kStart>, .calc = &EgoLoadGate<EgoGateForm::NoWait>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
