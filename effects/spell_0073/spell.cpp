// Effect 0073: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// The opcode table is fixed at compile time and handed to the effect macro at the end. This effect
// has no task code to call these routines by name.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes24, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeHmgEff,
    ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
    ppp::pppColor, ppp::pppVtMime, ppp::pppRandFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSRandDownFV,
    ppp::pppMatrixXYZ, ppp::pppMatrixLoc, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix,
    ppp::pppDrawMatrixFront, ppp::pppDrawMatrixWood, ppp::pppKeDMatFr, ppp::pppKeZCrct, ppp::pppKeZCrctShp,
    ppp::pppDrawMdl2, ppp::pppDrawMdl3, ppp::pppDrawMdlSemi3, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX,
    ppp::pppKeShpTail2, ppp::pppKeShpTail3, ppp::pppVertexAp, ppp::pppKeBornRnd5, ppp::pppKeBornRnd6);

// The number is four digit characters, not the integer 73. Designated initialisers must follow the
// member order of InfoBlockDesc, so a reordered line does not compile.
constexpr InfoBlockDesc kInfo{.number = {'0', '0', '7', '3'},
                              .count_a = 5,
                              .count_b = 7,
                              .count_c = 2,
                              .count_d = 1,
                              .count_e = 12,
                              .stream_length = 64,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item kind and its count: 1 + 3 + 3 + 2 + 6 makes 15 items, the last six being
// sounds.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 3}, {3, 3}, {4, 2}, {6, 6}});

}  // namespace

// The overlay table gets just its group and the info block's address; no start, end or frame
// routine is named here.
DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
