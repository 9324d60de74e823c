// Effect 0261: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Supplies one effect purely as constants: the program steps it links in, the values of its info
// block and the make-up of its package meet in the macro at the end, and no code runs from here
// directly.
constexpr auto kPrograms =
    MakePppTable(ppp::pppKeThRes128, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                 ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
                 ppp::pppScale, ppp::pppColor, ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppRandUpIV,
                 ppp::pppSRandFV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix,
                 ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawMatrixWood, ppp::pppKeDMatFr,
                 ppp::pppDrawMdlTs, ppp::pppDrawMdl3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeShpTail,
                 ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd3, ppp::pppKeBornRnd5);

// The marker sets the low sixteen bits alone, where 0259 and 0265 set all thirty-two, so a block
// copied from either of them needs this field changed back.
constexpr InfoBlockDesc kInfo{.number = {'0', '2', '6', '1'},
                              .count_a = 8,
                              .count_b = 10,
                              .count_c = 2,
                              .count_d = 7,
                              .count_e = 7,
                              .stream_length = 400,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 412,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Kind first, then count: one item of kind 1, five each of kinds 2 and 3 and one of kind 4, twelve
// in all.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 5}, {3, 5}, {4, 1}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
