// Effect 0030: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Describes the effect entirely in compile-time data, which the closing macro ties together: the
// functions its programs may use, the info block and the make-up of its package. Nothing here
// keeps state between runs or frames. The unnamed namespace lets the same constant names recur in
// other effects without a clash.
constexpr auto kPrograms =
    MakePppTable(ppp::pppKeThRes24x4, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                 ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
                 ppp::pppScale, ppp::pppColor, ppp::pppKeDrct, ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandIV,
                 ppp::pppSRandFV, ppp::pppSRandDownFV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixScl,
                 ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeZCrct, ppp::pppKeThTp, ppp::pppDrawMdl,
                 ppp::pppDrawShape, ppp::pppKeShpTail2, ppp::pppPointAp, ppp::pppVertexApLc, ppp::pppKeBornRnd5);

// Designated initialisers must keep the order in which the struct declares its fields, so lines
// cannot be swapped freely.
constexpr InfoBlockDesc kInfo{.number = {'0', '0', '3', '0'},
                              .count_a = 2,
                              .count_b = 4,
                              .count_c = 3,
                              .count_d = 11,
                              .count_e = 12,
                              .stream_length = 256,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// The counts add up to 1 + 6 + 6 + 2 + 3 = 18 items over five kinds.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 6}, {3, 6}, {4, 2}, {6, 3}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
