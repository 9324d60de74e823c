// Effect 0627: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Puts together at compile time what the shared data-only family needs to present this effect: a
// table of ppp entries, an info block and the package's item counts. No function body is written
// here, so behaviour comes from the family code and the package's data. The last macro ties the
// pieces together, taking the info block by address through the overlay table.
constexpr auto kPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeHmgEff,
                 ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
                 ppp::pppScale, ppp::pppColor, ppp::pppKeDrct, ppp::pppRandIV, ppp::pppRandHCV, ppp::pppSMatrix,
                 ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
                 ppp::pppKeDMatFr, ppp::pppDrawMdl3, ppp::pppDrawMdlSemi3, ppp::pppDrawMdlTs3, ppp::pppDrawShape,
                 ppp::pppDrawShapeX, ppp::pppKeMdlDtt, ppp::pppKeShpTail2, ppp::pppVertexAp, ppp::pppKeBornRnd5);

// The number is four separate characters, not an integer, which keeps its leading zero.
constexpr InfoBlockDesc kInfo{.number = {'0', '6', '2', '7'},
                              .count_a = 7,
                              .count_b = 1,
                              .count_c = 3,
                              .count_d = 5,
                              .count_e = 1,
                              .stream_length = 200,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 420,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item type and its count: 1 + 3 + 3 + 2 + 2 = 11 items, none of type 5.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 3}, {3, 3}, {4, 2}, {6, 2}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
