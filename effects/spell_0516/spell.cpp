// Effect 0516: a data-only effect, played by the host's template object from the program item of
// its package. Its start attaches the host object; its end detaches it.
#include "effects/families/data_only/data_only.h"

namespace {

// Functions that the particle programs in the package's data are run with. Nothing in this file
// calls them directly; the table is just handed to the effect macro at the end.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeGrvEff, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandUpHCV, ppp::pppSRandFV, ppp::pppSRandUpFV, ppp::pppSMatrix,
    ppp::pppMatrixXYZ, ppp::pppMatrixYXZ, ppp::pppKeParMatR, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
    ppp::pppKeZCrct, ppp::pppKeThTp, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeMdlDtt, ppp::pppKeShpTail2,
    ppp::pppKeShpTail2X, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd5, ppp::pppKeLnsFls);

// The number is held as four separate characters, so the leading zero of 0516 is kept.
constexpr InfoBlockDesc kInfo{.number = {'0', '5', '1', '6'},
                              .count_a = 12,
                              .count_b = 3,
                              .count_c = 8,
                              .count_d = 4,
                              .count_e = 6,
                              .stream_length = 64,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Pairs of item type and count: one item each of types 1, 2 and 3, then five of type 6, which
// makes eight in all.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 1}, {3, 1}, {6, 5}});
constexpr DataOnlyVariant kVariant{.attach = true};

}  // namespace

// Ties the parts together: the variant, the package layout, the overlay table with its info block,
// and the functions. The effect defines no start or draw routine of its own here.
DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
