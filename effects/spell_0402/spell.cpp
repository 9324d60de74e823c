// Effect 0402: the per-target sequential effect; a target every 13 frames, each hit 11 frames after its start;
// the scene dimmed meanwhile.
#include "effects/families/ego_member.h"
#include "effects/families/sequential_hit/sequential_hit.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {
constexpr SequentialHitMember kMember = {
    .dims = true,
    .listed = false,
    .start = 100,
    .interval = 25,
    .report = SequentialHitReport::AfterStart,
    .position = SequentialHitPosition::Point,
    .k = 0.17f,
};
}  // namespace

extern "C" constinit const SequentialHitMember SequentialHitThisMember = kMember;

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppMove, ppp::pppColMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFV, ppp::pppSMatrix, ppp::pppDrawMatrix, ppp::pppDrawShape);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 2}, {3, 2}, {6, 1}}), kPrograms, 1, 1);

constexpr InfoBlockDesc kInfo{.number = {'0', '4', '0', '2'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constinit const EgoStartForm kStart = SequentialHitStartForm(kMember, &Resources.package, Resources.table.entry);

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &EgoStandardStart<kStart>, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
