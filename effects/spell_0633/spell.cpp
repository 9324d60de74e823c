// Effect 0633: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Binds a ppp table, an info block and a package composition into one data-only effect, all fixed
// at compile time. The family code behind the closing macro does the work, so a change here alters
// what the effect declares and not how it is stepped. No entry count is written beside the table:
// it follows from the argument list.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV,
    ppp::pppRandIV, ppp::pppRandHCV, ppp::pppSRandFV, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix,
    ppp::pppKeParMatR, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeDMatFr, ppp::pppKeZCrct, ppp::pppDrawMdl,
    ppp::pppDrawMdl2, ppp::pppDrawMdl3, ppp::pppDrawMdlSemi3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeMdlDtt,
    ppp::pppKeShpDtt, ppp::pppVertexAp, ppp::pppKeLnsLp, ppp::pppKeLnsClm);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '3', '3'},
                              .count_a = 9,
                              .count_b = 12,
                              .count_c = 4,
                              .count_d = 3,
                              .count_e = 9,
                              .stream_length = 400,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// The counts are per item type, 1 of type 1 and 3 of type 6, so 4 items in total.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {6, 3}});

}  // namespace

// This stands outside the unnamed namespace, whose names are local to the file; that is why other
// effects can reuse kPrograms and kItems without a clash at link time.
DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
