// Effect 0005: the per-target sequential effect; a target every 16 frames, the particle following it and sized
// by its body width.
#include "effects/families/ego_member.h"
#include "effects/families/sequential_hit/sequential_hit.h"
#include "frame/info_block.h"
#include "frame/overlay.h"

namespace {
// Both the exported record and the start form are built from these settings, so a change here
// reaches the two together.
constexpr SequentialHitMember kMember = {
    .dims = false,
    .listed = false,
    .start = 100,
    .interval = 30,
    .report = SequentialHitReport::None,
    .position = SequentialHitPosition::Follow,
    .k = 0.0f,
};
}  // namespace

// A namespace-scope const is internal by default; `extern "C"` gives it external linkage under an
// unmangled name.
extern "C" constinit const SequentialHitMember SequentialHitThisMember = kMember;

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppAngAccele, ppp::pppColAccele, ppp::pppAngMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
    ppp::pppColor, ppp::pppRandHCV, ppp::pppSMatrix, ppp::pppKeDMat, ppp::pppDrawShape, ppp::pppKeShpTail3);
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 3}, {3, 3}, {6, 1}}), kPrograms, 1, 1);

constexpr InfoBlockDesc kInfo{.number = {'0', '0', '0', '5'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Built at compile time from the addresses of the package and table, so Resources must be declared
// above it.
constinit const EgoStartForm kStart = SequentialHitStartForm(kMember, &Resources.package, Resources.table.entry);

}  // namespace

// kStart is a template argument here, which its static storage allows; no end routine is named, so
// that field keeps its default.
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &EgoStandardStart<kStart>, .calc = &EgoLoadGate<>,
                                       .draw = &EgoFrameRoutine<>},
                                      &InfoBlock))
