// Effect 0340: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Three separate pppKeBornRnd routines, 2, 5 and 6, are listed, where effect 0324 names only 5 and
// effect 0326 only 6. They are distinct entries, so one doesn't stand in for another.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes128, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixScl,
    ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeDMat, ppp::pppKeZCrct, ppp::pppDrawMdl3,
    ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeShpDtt, ppp::pppKeBornRnd2, ppp::pppKeBornRnd5,
    ppp::pppKeBornRnd6, ppp::pppKeLnsLpSft);

// The digits spell 340 with a leading zero. stream_length is this effect's own value, 320 against
// 64 in effect 0320, although both use the same area and closing sizes.
constexpr InfoBlockDesc kInfo{.number = {'0', '3', '4', '0'},
                              .count_a = 12,
                              .count_b = 8,
                              .count_c = 6,
                              .count_d = 9,
                              .count_e = 11,
                              .stream_length = 320,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
// This has to come before DATA_ONLY_EFFECT, whose overlay table takes the address of InfoBlock.
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// The package holds 1 + 5 + 5 + 2 = 13 items, two of them sounds of kind 6.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 5}, {3, 5}, {6, 2}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
