// Effect 0236: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Only data is declared here, with no start, step or end routine: a particle program table, the
// item counts of the package and an info block are set up as constants and meet in the closing
// macro line. The info block gets there indirectly, by its address inside the overlay table.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes16, ppp::pppKeGrvTgt, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
    ppp::pppKeGrvEff, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
    ppp::pppScale, ppp::pppColor, ppp::pppRandFV, ppp::pppRandIV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixYXZ,
    ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppKeParMatR, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
    ppp::pppDrawMatrixWood, ppp::pppKeDMatFr, ppp::pppKeZCrctShp, ppp::pppDrawMdl, ppp::pppDrawShape,
    ppp::pppDrawShapeX, ppp::pppKeShpTail2, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeLnsArnd);

// Designated initializers have to keep the member order of InfoBlockDesc, and the number is given
// as separate characters, leading zero included.
constexpr InfoBlockDesc kInfo{.number = {'0', '2', '3', '6'},
                              .count_a = 3,
                              .count_b = 11,
                              .count_c = 2,
                              .count_d = 2,
                              .count_e = 6,
                              .stream_length = 96,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item group and its item count, so {2, 8} gives group 2 the items 0 to 7; the
// five pairs add up to 22 items.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 8}, {3, 8}, {4, 1}, {6, 4}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
