// Effect 0320: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// The table is a compile-time constant that reaches the effect only as the last argument of
// DATA_ONLY_EFFECT. It names both the Accele and the Move form of the plain, Ang, Scl and Col
// routines, a set that differs from effect to effect.
constexpr auto kPrograms =
    MakePppTable(ppp::pppKeGrvTgt, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                 ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
                 ppp::pppScale, ppp::pppColor, ppp::pppKeDrct, ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandIV,
                 ppp::pppSRandFV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixYXZ, ppp::pppMatrixScl,
                 ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeDMat, ppp::pppKeZCrct,
                 ppp::pppDrawMdl2, ppp::pppDrawMdl3, ppp::pppDrawShapeX, ppp::pppVertexApLc);

// The number is held as four separate digit characters padded with a leading zero, so 320 becomes
// '0', '3', '2', '0'. Nothing here derives the five counts from kItems, and they don't match its
// counts.
constexpr InfoBlockDesc kInfo{.number = {'0', '3', '2', '0'},
                              .count_a = 1,
                              .count_b = 7,
                              .count_c = 11,
                              .count_d = 10,
                              .count_e = 10,
                              .stream_length = 64,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is a kind and how many items of it the package holds, here 1 + 8 + 8 + 1 = 18 items.
// There is no pair for kind 6, the kind other effects play their sounds from.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 8}, {3, 8}, {4, 1}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
