// Effect 0636: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Hands the shared data-only family a ppp table, an info block and the package's item counts, with
// no code of its own between them. All three are compile-time constants, so an unknown entry or
// field name stops the build instead of failing during play. The overlay table holds the address
// of the info block, and the closing macro takes the rest by name.
constexpr auto kPrograms =
    MakePppTable(ppp::pppKeThRes16x4, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                 ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
                 ppp::pppScale, ppp::pppColor, ppp::pppRandFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix,
                 ppp::pppMatrixXYZ, ppp::pppMatrixYZX, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
                 ppp::pppKeZCrctShp, ppp::pppDrawMdlTs, ppp::pppDrawMdlTs2, ppp::pppDrawMdl3, ppp::pppDrawShape,
                 ppp::pppDrawShapeX, ppp::pppKeShpTail2, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd5);

// The digits are characters in a fixed order, '0' first, and have to match the effect's number.
constexpr InfoBlockDesc kInfo{.number = {'0', '6', '3', '6'},
                              .count_a = 6,
                              .count_b = 6,
                              .count_c = 2,
                              .count_d = 10,
                              .count_e = 9,
                              .stream_length = 256,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Types 1, 2, 3 and 6 hold 1 + 7 + 7 + 5 = 20 items.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 7}, {3, 7}, {6, 5}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
