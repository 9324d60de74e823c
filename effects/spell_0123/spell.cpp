// Effect 0123: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes64x4, ppp::pppKeGrvTgt, ppp::pppAccele, ppp::pppAngAccele, ppp::pppColAccele, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFloat, ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppRandUpIV, ppp::pppRandHCV,
    ppp::pppSRandFV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
    ppp::pppKeZCrctShp, ppp::pppDrawMdlTs, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeShpTail3, ppp::pppVertexAp,
    ppp::pppVertexApLc, ppp::pppKeBornRnd5);

// The number is spelled as characters, not as an integer: written as the literal 0123 it would be
// octal and mean 83. The digits have to be kept in step with the effect by hand, as nothing here
// derives them.
constexpr InfoBlockDesc kInfo{.number = {'0', '1', '2', '3'},
                              .count_a = 4,
                              .count_b = 3,
                              .count_c = 9,
                              .count_d = 12,
                              .count_e = 12,
                              .stream_length = 64,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Groups 2 and 3 hold seven items each, numbered 2.0 to 2.6 and 3.0 to 3.6; with the single item
// of group 1 that makes 15.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 7}, {3, 7}});

}  // namespace

// The standard variant is used, so this effect sets no work size, clearing or alternative package
// test of its own, as the variant of effect 0125 does.
DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
