// Effect 0302: a data-only effect, played by the host's template object from the program item of
// its package. Its start attaches the host object; its end detaches it.
#include "effects/families/data_only/data_only.h"

namespace {

// Supplies only tables, with no step or callback: the program functions for the package, an
// information block, the package's item counts and a variant. The closing macro joins them into
// the effect, so the data_only family and the package data do the work at run time.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes24, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppKeMvYpEff, ppp::pppRandFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppRandUpHCV, ppp::pppSRandFV,
    ppp::pppSRandUpFV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix,
    ppp::pppDrawMatrixFront, ppp::pppKeDMatFr, ppp::pppKeThTp, ppp::pppDrawMdlTs, ppp::pppDrawShape, ppp::pppDrawShapeX,
    ppp::pppVertexAp, ppp::pppKeBornRnd3, ppp::pppKeLnsArnd, ppp::pppKeLnsFls);

// The effect number is spelled as four digit characters with a leading zero, not held as the
// integer 302.
constexpr InfoBlockDesc kInfo{.number = {'0', '3', '0', '2'},
                              .count_a = 6,
                              .count_b = 7,
                              .count_c = 2,
                              .count_d = 10,
                              .count_e = 10,
                              .stream_length = 256,
                              .area4_size = 24,
                              .area6_size = 616,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr PackageComposition kItems = PackageCounts({{1, 1}, {6, 2}});
constexpr DataOnlyVariant kVariant{.attach = true};

}  // namespace

// The overlay table takes the address of InfoBlock, so the macro that defines the block has to
// stay above this line.
DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
