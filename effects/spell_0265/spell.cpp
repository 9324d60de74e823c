// Effect 0265: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Describes an effect by constants alone: a step table, an info block and a count of package items
// are built at compile time and passed to the closing macro, which makes the effect from them.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes128, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeGrvEff,
    ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
    ppp::pppColor, ppp::pppKeDrct, ppp::pppRandFV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixLoc,
    ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeDMat, ppp::pppKeDMatFr,
    ppp::pppKeZCrct, ppp::pppDrawMdl, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppKeShpDtt, ppp::pppVertexAp,
    ppp::pppKeBornRnd3, ppp::pppKeLnsLpSft);

// The description is a plain constant; the macro after it makes the InfoBlock object whose address
// the overlay table needs.
constexpr InfoBlockDesc kInfo{.number = {'0', '2', '6', '5'},
                              .count_a = 8,
                              .count_b = 9,
                              .count_c = 8,
                              .count_d = 10,
                              .count_e = 12,
                              .stream_length = 96,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffffffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Kinds 4 and 5 are left out, not listed with a zero; the pairs add up to 1 + 5 + 5 + 4, fifteen
// items.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 5}, {3, 5}, {6, 4}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
