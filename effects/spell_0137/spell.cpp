// Effect 0137: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Puts together the constants from which the host can play the effect; no code here runs while it
// plays. The program table and the package counts go straight into the closing macro, while kInfo
// first becomes InfoBlock, which the overlay table refers to by address. A change to the package
// data therefore has to be matched in these constants.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeGrvTgt, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix,
    ppp::pppMatrixXYZ, ppp::pppMatrixLoc, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix,
    ppp::pppDrawMatrixFront, ppp::pppKeDMatFr, ppp::pppKeZCrctShp, ppp::pppDrawMdl, ppp::pppDrawMdl3,
    ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeShpTail2, ppp::pppVertexApLc);

// Designated initialisers have to follow the member order of InfoBlockDesc, so a new field goes in
// at its declared place.
constexpr InfoBlockDesc kInfo{.number = {'0', '1', '3', '7'},
                              .count_a = 7,
                              .count_b = 7,
                              .count_c = 1,
                              .count_d = 11,
                              .count_e = 9,
                              .stream_length = 200,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Kind first, then count: 1 + 2 + 2 + 2 + 3 makes 10 items.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 2}, {3, 2}, {4, 2}, {6, 3}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
