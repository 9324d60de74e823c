// Effect 0175: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes16, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFV, ppp::pppRandIV, ppp::pppRandDownHCV, ppp::pppSRandFV, ppp::pppSMatrix, ppp::pppMatrixXYZ,
    ppp::pppMatrixScl, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawMatrixWood, ppp::pppKeZCrct,
    ppp::pppKeThTp, ppp::pppDrawMdl, ppp::pppDrawMdl3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeMdlDtt,
    ppp::pppKeShpTail2, ppp::pppKeShpDtt, ppp::pppVertexAp, ppp::pppKeBornRnd5, ppp::pppKeBornRnd6);

constexpr InfoBlockDesc kInfo{.number = {'0', '1', '7', '5'},
                              .count_a = 7,
                              .count_b = 8,
                              .count_c = 3,
                              .count_d = 2,
                              .count_e = 8,
                              .stream_length = 256,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 416,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 6}, {3, 6}, {4, 2}, {6, 6}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
