// Effect 0332: the per-target sequential effect; the characters of the host's list, one every 13 frames from the
// second frame, each hit as it starts.
#include "effects/families/ego_member.h"
#include "effects/families/sequential_hit/sequential_hit.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {
constexpr SequentialHitMember kMember = {
    .dims = false,
    .listed = true,
    .start = 25,
    .interval = 25,
    .report = SequentialHitReport::AtStart,
    .position = SequentialHitPosition::Point,
    .k = 0.3f,
};
}  // namespace

extern "C" constinit const SequentialHitMember SequentialHitThisMember = kMember;

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppMove, ppp::pppColMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFV, ppp::pppSMatrix, ppp::pppDrawMatrix, ppp::pppDrawShape);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 2}, {3, 2}, {6, 1}}), kPrograms, 1, 1);

constexpr InfoBlockDesc kInfo{.number = {'0', '3', '3', '2'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constinit const EgoStartForm kStart = SequentialHitStartForm(kMember, &Resources.package, Resources.table.entry);

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &EgoStandardStart<kStart>, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
