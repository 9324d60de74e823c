// Effect 0039: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Sets up a data-only effect from three constants, evaluated at compile time and joined in the
// closing macro. The function table and the item counts are its direct arguments, and the info
// block follows inside the overlay table.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV,
    ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppParMatrix,
    ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawMatrixWood, ppp::pppKeDMat, ppp::pppKeZCrctShp,
    ppp::pppDrawMdl, ppp::pppDrawMdlTs3, ppp::pppDrawShapeX, ppp::pppKeShpTail2, ppp::pppVertexApLc, ppp::pppKeBornRnd5,
    ppp::pppKeBornRnd6, ppp::pppKeLnsLpSft);

// Only the number field names the effect, as the characters 0, 0, 3 and 9; it has to agree with
// the effect this block is registered for.
constexpr InfoBlockDesc kInfo{.number = {'0', '0', '3', '9'},
                              .count_a = 2,
                              .count_b = 10,
                              .count_c = 6,
                              .count_d = 10,
                              .count_e = 4,
                              .stream_length = 96,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// The composition comes to 1 + 3 + 3 + 3 = 10 items, with kinds 4 and 5 absent.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 3}, {3, 3}, {6, 3}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
