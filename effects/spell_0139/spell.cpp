// Effect 0139: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Gives the host a table of ppp programs, an info block and the expected package contents, which
// together are the whole effect. All of it is fixed at compile time, so an entry in kPrograms must
// be a constant that the ppp namespace declares. InfoBlock is made from kInfo and reaches the
// closing macro only through the overlay table, which takes its address.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes24, ppp::pppKeGrvTgt, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
    ppp::pppKeHmgEff, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
    ppp::pppScale, ppp::pppColor, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix, ppp::pppKeMatSN,
    ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
    ppp::pppKeDMat, ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppDrawMdl, ppp::pppDrawMdl2, ppp::pppDrawMdlTs3,
    ppp::pppDrawShapeX, ppp::pppKeMdlDtt, ppp::pppKeShpTail2, ppp::pppKeShpTail3X, ppp::pppPointAp, ppp::pppVertexApLc,
    ppp::pppKeBornRnd3, ppp::pppKeBornRnd5);

// The number is held as four separate characters with its leading zero, and has to agree with the
// effect's own number.
constexpr InfoBlockDesc kInfo{.number = {'0', '1', '3', '9'},
                              .count_a = 7,
                              .count_b = 4,
                              .count_c = 8,
                              .count_d = 4,
                              .count_e = 9,
                              .stream_length = 64,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Kind and count pairs: 1 + 2 + 2 + 1 + 1 makes 7 items.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 2}, {3, 2}, {4, 1}, {6, 1}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
