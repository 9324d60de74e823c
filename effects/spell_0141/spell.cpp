// Effect 0141: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Declares the effect as data: the ppp programs it lists, the info block and the item counts of
// its package. The three are independent of each other until the closing macro joins them, so each
// can be edited alone as long as it still fits the package. InfoBlock needs an address that lasts,
// because the overlay table is given a pointer to it.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes24, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppKeDrct, ppp::pppRandFV, ppp::pppRandIV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixLoc,
    ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeDMat, ppp::pppKeZCrctShp, ppp::pppKeTh,
    ppp::pppDrawMdl, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeShpTail, ppp::pppKeShpTail2,
    ppp::pppKeShpDtt, ppp::pppVertexAp, ppp::pppKeBornRnd2);

constexpr InfoBlockDesc kInfo{.number = {'0', '1', '4', '1'},
                              .count_a = 2,
                              .count_b = 10,
                              .count_c = 2,
                              .count_d = 5,
                              .count_e = 8,
                              .stream_length = 64,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Kind and count pairs: 1 + 1 + 1 + 2 + 2 makes 7 items, the two larger counts being kinds 4 and
// 6.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 1}, {3, 1}, {4, 2}, {6, 2}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
