// Effect 0259: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Holds constant data and no functions of its own: a table of program steps, the description of an
// info block and the package's item counts, which the closing macro ties together into one effect.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeGrvEff, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppMatrixXYZ, ppp::pppMatrixZXY, ppp::pppMatrixLoc,
    ppp::pppMatrixScl, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawMatrixWood, ppp::pppKeDMat,
    ppp::pppKeDMatFr, ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppDrawMdlTs, ppp::pppDrawMdl3, ppp::pppDrawShape,
    ppp::pppDrawShapeX, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeLnsLpSft, ppp::pppKeLnsLp);

// The number is four characters, not an integer, so its leading zero is kept.
constexpr InfoBlockDesc kInfo{.number = {'0', '2', '5', '9'},
                              .count_a = 12,
                              .count_b = 10,
                              .count_c = 9,
                              .count_d = 12,
                              .count_e = 6,
                              .stream_length = 320,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffffffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item kind and how many of that kind the package holds: 1 + 2 + 2 + 2 + 3 makes
// ten items.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 2}, {3, 2}, {4, 2}, {6, 3}});

}  // namespace

// The overlay table takes the block's address, so the block has to be defined above this line.
DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
