// Effect 0119: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes24, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppKeMvYpEff, ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSRandUpFV, ppp::pppMatrixXYZ,
    ppp::pppMatrixScl, ppp::pppDrawMatrixFront, ppp::pppKeDMat, ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppKeThSft,
    ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppVertexAp, ppp::pppKeBornRnd6, ppp::pppKeLnsLp);

// The number is held as four separate characters, so the leading zero stays part of it. The marker
// is 0xffff here, while effect 0125 sets all 32 bits, so the two blocks can't be copied from each
// other unchanged.
constexpr InfoBlockDesc kInfo{.number = {'0', '1', '1', '9'},
                              .count_a = 10,
                              .count_b = 2,
                              .count_c = 8,
                              .count_d = 7,
                              .count_e = 10,
                              .stream_length = 256,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr PackageComposition kItems = PackageCounts({{1, 1}, {4, 1}, {6, 2}});

}  // namespace

// The overlay table takes the address of InfoBlock, so the block has to be defined above this
// line. No routine follows it, unlike effect 0125, which passes its own part-address routine
// there.
DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
