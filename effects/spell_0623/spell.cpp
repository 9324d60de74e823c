// Effect 0623: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Supplies constants only and has no step code of its own. The table of particle functions, the
// info block and the package's item counts all meet in DATA_ONLY_EFFECT at the end, which makes
// the effect from them.
constexpr auto kPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppAngMove,
                 ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
                 ppp::pppVertexAttend, ppp::pppKeDrct, ppp::pppRandFloat, ppp::pppRandFV, ppp::pppRandUpFV,
                 ppp::pppRandDownFV, ppp::pppSRandDownFV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixYZX,
                 ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawMdl, ppp::pppDrawMdlTs3, ppp::pppDrawShape,
                 ppp::pppDrawShapeX, ppp::pppKeShpTail, ppp::pppPointRAp, ppp::pppVertexAp, ppp::pppKeBornRnd5);

// Designated initializers must keep the order in which InfoBlockDesc declares its fields; a field
// left out takes its default.
constexpr InfoBlockDesc kInfo{.number = {'0', '6', '2', '3'},
                              .count_a = 2,
                              .count_b = 8,
                              .count_c = 6,
                              .count_d = 12,
                              .count_e = 12,
                              .stream_length = 96,
                              .area4_size = 164,
                              .area6_size = 548,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item kind and its count: one of kind 1, two of kind 2 and two of kind 3, five
// items in all.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 2}, {3, 2}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
