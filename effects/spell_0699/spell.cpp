// Effect 0699: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Ties a table of ppp routines, an info block and a package layout into one effect through
// DATA_ONLY_EFFECT. No start, calc or draw routine is defined here; the info block reaches the
// overlay table, while the item counts and the routine table go to the macro directly.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes16, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeGrvEff,
    ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
    ppp::pppColor, ppp::pppRandFloat, ppp::pppRandFV, ppp::pppRandIV, ppp::pppRandHCV, ppp::pppSRandUpFV,
    ppp::pppSMatrix, ppp::pppKeMatSN, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix,
    ppp::pppDrawMatrixFront, ppp::pppKeDMatFr, ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppKeThTp, ppp::pppKeTh,
    ppp::pppDrawMdl, ppp::pppDrawMdl3, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppPointAp,
    ppp::pppVertexAp, ppp::pppKeBornRnd5, ppp::pppKeLnsLpSft, ppp::pppKeAcmCic, ppp::pppKeAcmCicEx);

// The number is held as four digit characters, so 699 needs its leading zero.
constexpr InfoBlockDesc kInfo{.number = {'0', '6', '9', '9'},
                              .count_a = 12,
                              .count_b = 5,
                              .count_c = 2,
                              .count_d = 2,
                              .count_e = 9,
                              .stream_length = 64,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item kind and its count: kind 2 has eight items, and the five kinds make 22 in
// total.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 8}, {3, 8}, {4, 1}, {6, 4}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
