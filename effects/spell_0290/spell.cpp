// Effect 0290: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Supplies the constant tables of an effect that has neither code nor a variant of its own. The
// closing macro takes the routine table and the package composition together with the family's
// standard variant, and finds the info block through the overlay table.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove,
    ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppVtMime, ppp::pppRandFV,
    ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppDrawMatrix,
    ppp::pppDrawMatrixFront, ppp::pppDrawMatrixWood, ppp::pppKeDMatFr, ppp::pppKeZCrctShp, ppp::pppKeThSft,
    ppp::pppDrawMdl3, ppp::pppDrawShapeX, ppp::pppVertexAp, ppp::pppKeBornRnd2, ppp::pppKeLnsLp);

// Fields such as closing_size and marker differ between effects of this family, so values copied
// from another effect's block cannot be assumed to fit.
constexpr InfoBlockDesc kInfo{.number = {'0', '2', '9', '0'},
                              .count_a = 6,
                              .count_b = 9,
                              .count_c = 9,
                              .count_d = 6,
                              .count_e = 2,
                              .stream_length = 96,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// The second number is a count, not a last index: {4, 2} gives items 0 and 1 of kind 4.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 5}, {3, 5}, {4, 2}, {6, 4}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
