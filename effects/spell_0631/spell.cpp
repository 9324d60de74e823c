// Effect 0631: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Supplies the constant tables from which the shared data-only family sets up this effect. The ppp
// table and the item counts go straight to the closing macro, while the info block reaches it by
// address inside the overlay table. Nothing here runs per frame or keeps a playback position.
constexpr auto kPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove,
                 ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppKeDrct,
                 ppp::pppRandIV, ppp::pppSRandFV, ppp::pppMatrixXYZ, ppp::pppMatrixYXZ, ppp::pppMatrixLoc,
                 ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeDMat,
                 ppp::pppKeZCrctShp, ppp::pppKeThSft, ppp::pppDrawMdl, ppp::pppDrawMdlTs, ppp::pppDrawMdlTs3,
                 ppp::pppDrawShape, ppp::pppKeMdlDtt, ppp::pppKeShpTail2, ppp::pppKeShpDtt, ppp::pppVertexApLc);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '3', '1'},
                              .count_a = 5,
                              .count_b = 1,
                              .count_c = 8,
                              .count_d = 1,
                              .count_e = 6,
                              .stream_length = 64,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
// InfoBlock is built from kInfo, so values are changed there; it has to be defined before the
// overlay table below can take its address.
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// One item of type 1 and four of type 6 make 5 in all; no item of types 2 to 5 is counted.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {6, 4}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
