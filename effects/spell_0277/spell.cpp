// Effect 0277: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Nothing in this effect calls these functions directly; the table is only handed over in the last
// line.
constexpr auto kPrograms =
    MakePppTable(ppp::pppDummyFunc, ppp::pppKeThRes32x4, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele,
                 ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint,
                 ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandIV,
                 ppp::pppSRandFV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixLoc, ppp::pppMatrixScl,
                 ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeZCrct, ppp::pppDrawShape,
                 ppp::pppDrawShapeX, ppp::pppKeShpDtt, ppp::pppVertexApLc, ppp::pppKeLnsLpSft);

// The number is four characters with a leading zero, not the integer 277. Designated initialisers
// must keep the order in which the struct declares its fields.
constexpr InfoBlockDesc kInfo{.number = {'0', '2', '7', '7'},
                              .count_a = 10,
                              .count_b = 8,
                              .count_c = 11,
                              .count_d = 12,
                              .count_e = 2,
                              .stream_length = 256,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item kind and its count: one item each of kinds 1, 2 and 3 and six of kind 6,
// nine in all.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 1}, {3, 1}, {6, 6}});

}  // namespace

// The overlay table takes the address of InfoBlock, so the block must be defined above. The effect
// supplies no start function or task of its own.
DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
