// Effect 0007: the per-target sequential effect; a target every 16 frames at its reference point, moved and
// sized by its body width.
#include "effects/families/ego_member.h"
#include "effects/families/sequential_hit/sequential_hit.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {
constexpr SequentialHitMember kMember = {
    .dims = false,
    .listed = false,
    .start = 100,
    .interval = 30,
    .report = SequentialHitReport::None,
    .position = SequentialHitPosition::RefRaised,
    .k = 0.0f,
};
}  // namespace

extern "C" constinit const SequentialHitMember SequentialHitThisMember = kMember;

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppSclAccele, ppp::pppSclMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandUpFV, ppp::pppSRandFV, ppp::pppParMatrix, ppp::pppDrawMatrixFront, ppp::pppKeShpTail2);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 2}, {3, 2}, {6, 1}}), kPrograms, 1, 1);

constexpr InfoBlockDesc kInfo{.number = {'0', '0', '0', '7'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constinit const EgoStartForm kStart = SequentialHitStartForm(kMember, &Resources.package, Resources.table.entry);

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &EgoStandardStart<kStart>, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
