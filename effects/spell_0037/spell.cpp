// Effect 0037: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Binds a list of ppp functions, an info block and a package composition into one data-only
// registration. Control never enters this code during play, as it defines no function of its own;
// a change to the effect means a change to these constants or to the package they describe.
constexpr auto kPrograms =
    MakePppTable(ppp::pppKeThRes24x4, ppp::pppKeGrvTgt, ppp::pppAccele, ppp::pppSclAccele, ppp::pppColAccele,
                 ppp::pppKeGrvEff, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint,
                 ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV, ppp::pppRandIV, ppp::pppSRandFV,
                 ppp::pppSRandDownFV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix,
                 ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeDMat, ppp::pppKeDMatFr, ppp::pppKeZCrct,
                 ppp::pppKeZCrctShp, ppp::pppKeTh, ppp::pppDrawMdl3, ppp::pppDrawShapeX, ppp::pppKeMdlDtt,
                 ppp::pppDrawShapeRev, ppp::pppVertexAp, ppp::pppKeBornRnd5, ppp::pppKeLnsLp, ppp::pppKeLnsArnd);

// The marker is the full 32-bit 0xffffffff here, not 0xffff. The two are different values in a
// field this wide, so it must not be shortened.
constexpr InfoBlockDesc kInfo{.number = {'0', '0', '3', '7'},
                              .count_a = 11,
                              .count_b = 4,
                              .count_c = 4,
                              .count_d = 2,
                              .count_e = 10,
                              .stream_length = 200,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffffffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Three kinds are enough for this package: 1 + 3 + 3 = 7 items.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 3}, {3, 3}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
