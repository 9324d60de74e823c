// Effect 0355: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Supplies the program table, the info block and the package composition for an effect that has no
// step routines of its own. The DATA_ONLY_EFFECT line at the end joins the three and registers
// them with the shared data-only support, so timing and behaviour come from the package data. A
// program that the data uses must appear in this table.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppNeiLightEikyo,
    ppp::pppKeMvYpEff, ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix,
    ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
    ppp::pppKeDMat, ppp::pppKeZCrct, ppp::pppKeThTp, ppp::pppDrawMdlTs, ppp::pppDrawMdlTs2, ppp::pppDrawMdlSemi3,
    ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppVertexAp, ppp::pppVertexApLc);

constexpr InfoBlockDesc kInfo{.number = {'0', '3', '5', '5'},
                              .count_a = 10,
                              .count_b = 1,
                              .count_c = 2,
                              .count_d = 2,
                              .count_e = 4,
                              .stream_length = 320,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item kind and how many items of that kind the package holds, 11 in all here.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 2}, {3, 2}, {4, 1}, {6, 5}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
