// Effect 0386: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Handed to DATA_ONLY_EFFECT at the end of the file; nothing here calls these functions directly.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes128, ppp::pppAccele, ppp::pppAngAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppKeDrct,
    ppp::pppRandFV, ppp::pppRandIV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixZXY, ppp::pppMatrixYZX,
    ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawMatrixWood,
    ppp::pppKeZCrctShp, ppp::pppDrawMdl, ppp::pppDrawMdlTs2, ppp::pppDrawMdl3, ppp::pppDrawMdlTs3, ppp::pppDrawShape,
    ppp::pppDrawShapeX, ppp::pppKeMdlDtt, ppp::pppKeShpTail2, ppp::pppKeShpTail3, ppp::pppDrawShapeRev,
    ppp::pppKeShpDtt, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd6);

// The number is spelled as four separate characters, leading zero included, so it is not
// interchangeable with the integer 386. The remaining fields are plain constants fixed at compile
// time.
constexpr InfoBlockDesc kInfo{.number = {'0', '3', '8', '6'},
                              .count_a = 7,
                              .count_b = 6,
                              .count_c = 4,
                              .count_d = 2,
                              .count_e = 6,
                              .stream_length = 320,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
// Defines InfoBlock, whose address the overlay table below takes, so it has to come first.
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item kind and how many of it the package holds: one of kind 1, six each of kinds
// 2 and 3, two of kind 4, fifteen in all.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 6}, {3, 6}, {4, 2}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
