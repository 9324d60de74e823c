// Effect 0624: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Describes the effect through three constants and no routines: the particle functions, the info
// block and the make-up of the package. DATA_ONLY_EFFECT joins them in the last line.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeGrvTgt, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppRandHCV, ppp::pppSRandFV, ppp::pppSMatrix,
    ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
    ppp::pppKeZCrct, ppp::pppDrawMdl3, ppp::pppDrawMdlTs3, ppp::pppDrawShapeX, ppp::pppKeMdlDtt, ppp::pppKeShpTail3,
    ppp::pppVertexAp, ppp::pppKeBornRnd3, ppp::pppKeLnsCrn);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '2', '4'},
                              .count_a = 7,
                              .count_b = 4,
                              .count_c = 11,
                              .count_d = 1,
                              .count_e = 12,
                              .stream_length = 320,
                              .area4_size = 164,
                              .area6_size = 596,
                              .closing_size = 428,
                              .marker = 0xffff};
// Defines InfoBlock, whose address the overlay table takes below, so it has to stand before
// DATA_ONLY_EFFECT.
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Kind first, then count: one item each of kinds 1, 2, 3 and 6, four in all. The counts have to
// match the package that is really supplied.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 1}, {3, 1}, {6, 1}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
