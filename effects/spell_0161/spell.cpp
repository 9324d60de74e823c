// Effect 0161: a data-only effect, played by the host's template object from the program item of
// its package. Its start attaches the host object; its end detaches it.
#include "effects/families/data_only/data_only.h"

namespace {

// Defines an effect purely from constants: a table of ppp routines, an info block, the package's
// item counts and a variant, all joined by the closing macro.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove,
    ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppVtMime, ppp::pppRandFloat,
    ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppRandHCV, ppp::pppSRandFV, ppp::pppSMatrix,
    ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
    ppp::pppDrawMatrixWood, ppp::pppKeZCrct, ppp::pppDrawMdlTs, ppp::pppDrawMdl2, ppp::pppDrawMdlTs3, ppp::pppDrawShape,
    ppp::pppDrawShapeX, ppp::pppKeShpTail2, ppp::pppKeShpDtt, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd6);

constexpr InfoBlockDesc kInfo{.number = {'0', '1', '6', '1'},
                              .count_a = 7,
                              .count_b = 12,
                              .count_c = 4,
                              .count_d = 8,
                              .count_e = 1,
                              .stream_length = 96,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Pairs of kind and count: 1 + 5 + 5 + 2 + 6 = 19 items, two of them of kind 4.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 5}, {3, 5}, {4, 2}, {6, 6}});
// Only attach is named, so whatever else the variant holds keeps its default.
constexpr DataOnlyVariant kVariant{.attach = true};

}  // namespace

// Takes kVariant in place of a ready-made standard variant; with attach left out, the start and
// end would no longer attach and detach the host object.
DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
