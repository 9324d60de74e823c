// Effect 0635: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Declares the effect as constants for the shared data-only family: which ppp entries it provides,
// what its info block holds and how many items of each type its package has. The closing macro
// joins them, and the family's code takes over from there. Entries with similar names, such as
// pppKeZCrct and pppKeZCrctShp, are separate arguments, and one does not stand in for the other.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV,
    ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSRandDownFV, ppp::pppSMatrix, ppp::pppMatrixXYZ,
    ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeDMatFr,
    ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppDrawMdl, ppp::pppDrawMdl3, ppp::pppDrawMdlTs3, ppp::pppDrawShape,
    ppp::pppDrawShapeX, ppp::pppVertexAp, ppp::pppVertexApLc);

// Sizes and counts belong to this effect: closing_size, for one, is 416 here, so a block copied
// from another effect does not fit.
constexpr InfoBlockDesc kInfo{.number = {'0', '6', '3', '5'},
                              .count_a = 8,
                              .count_b = 12,
                              .count_c = 4,
                              .count_d = 10,
                              .count_e = 3,
                              .stream_length = 128,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 416,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// By item type, 1 + 3 + 3 = 7 items.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 3}, {3, 3}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
