// Effect 0157: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Supplies constants and no routines of its own: a table of ppp routines, an info block and the
// package's item counts, which the closing macro binds into an effect together with its overlay
// table.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove,
    ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV, ppp::pppRandUpFV,
    ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppRandUpIV, ppp::pppSRandDownHCV, ppp::pppMatrixXYZ, ppp::pppMatrixLoc,
    ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeDMat, ppp::pppKeDMatFr,
    ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppKeThTp, ppp::pppKeThSft, ppp::pppDrawMdl3, ppp::pppDrawShape,
    ppp::pppKeShpTail3, ppp::pppVertexApLc, ppp::pppKeAcmSolid);

// The number is spelled as four characters with a leading zero, not stored as an integer.
constexpr InfoBlockDesc kInfo{.number = {'0', '1', '5', '7'},
                              .count_a = 5,
                              .count_b = 10,
                              .count_c = 11,
                              .count_d = 3,
                              .count_e = 12,
                              .stream_length = 400,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 412,
                              .marker = 0xffff};
// Must come before the closing macro, whose overlay table takes the address of InfoBlock.
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is a kind and its count, so the package holds 1 + 7 + 7 + 4 = 19 items.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 7}, {3, 7}, {6, 4}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
