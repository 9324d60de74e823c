// Effect 0035: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Declares the ppp functions, the info block and the item counts of an effect that has no code of
// its own, then passes them to DATA_ONLY_EFFECT. The info block is reached through the overlay
// table for group G2, the other two directly.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeHmgEff, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSMatrix, ppp::pppMatrixXYZ,
    ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawMatrixWood,
    ppp::pppKeZCrct, ppp::pppDrawMdl, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeMdlDtt,
    ppp::pppKeShpTail2, ppp::pppPointAp, ppp::pppVertexApLc, ppp::pppKeBornRnd5);

// These values belong to this effect's own data: closing_size is 408 here, so a block copied from
// another effect has to be checked field by field.
constexpr InfoBlockDesc kInfo{.number = {'0', '0', '3', '5'},
                              .count_a = 11,
                              .count_b = 9,
                              .count_c = 10,
                              .count_d = 5,
                              .count_e = 5,
                              .stream_length = 96,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 408,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Kind 6 is left out altogether; the four kinds listed give 1 + 5 + 5 + 2 = 13 items.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 5}, {3, 5}, {4, 2}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
