// Effect 0026: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Gathers what the host needs to play the effect into constants and hands them to one macro; there
// is no step or draw code of its own. The program table and item counts go straight into
// DATA_ONLY_EFFECT, while the info block gets there by address, through the overlay table.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove,
    ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppKeDrct, ppp::pppRandFV,
    ppp::pppRandIV, ppp::pppRandUpHCV, ppp::pppSRandFV, ppp::pppSRandDownFV, ppp::pppSMatrix, ppp::pppMatrixXYZ,
    ppp::pppMatrixLoc, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
    ppp::pppKeZCrctShp, ppp::pppKeTh, ppp::pppDrawMdl, ppp::pppDrawMdlTs, ppp::pppDrawMdlTs2, ppp::pppDrawMdl3,
    ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeShpTail2, ppp::pppKeShpDtt, ppp::pppPointAp,
    ppp::pppVertexApLc, ppp::pppKeBornRnd5);

// The number is four separate characters, not the integer 26, so the leading zeros are part of it.
constexpr InfoBlockDesc kInfo{.number = {'0', '0', '2', '6'},
                              .count_a = 5,
                              .count_b = 1,
                              .count_c = 7,
                              .count_d = 4,
                              .count_e = 5,
                              .stream_length = 64,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item kind and its count, so 1 + 3 + 3 + 5 gives 12 items.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 3}, {3, 3}, {6, 5}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
