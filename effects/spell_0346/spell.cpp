// Effect 0346: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Everything here is constant data; the effect has no per-frame code of its own. DATA_ONLY_EFFECT
// at the end ties the pieces together: the program table, the package counts, and an overlay table
// that carries the address of the info block. Each constant therefore has to be defined before
// that last line.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppKeDrct,
    ppp::pppRandFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSRandDownFV, ppp::pppSMatrix,
    ppp::pppMatrixXYZ, ppp::pppMatrixLoc, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix,
    ppp::pppDrawMatrixFront, ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppKeThSft, ppp::pppKeTh, ppp::pppDrawMdl,
    ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeShpTail2, ppp::pppVertexAp, ppp::pppVertexApLc,
    ppp::pppKeBornRnd5, ppp::pppKeBornRnd6, ppp::pppKeLnsArnd);

// The number is held as four characters, not as an integer, and spells the effect's own number.
constexpr InfoBlockDesc kInfo{.number = {'0', '3', '4', '6'},
                              .count_a = 7,
                              .count_b = 7,
                              .count_c = 11,
                              .count_d = 7,
                              .count_e = 10,
                              .stream_length = 256,
                              .area4_size = 164,
                              .area6_size = 452,
                              .closing_size = 428,
                              .marker = 0xffffffff};
// Turns the description into the object InfoBlock, whose address the overlay table below takes.
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Kept apart from the count fields of kInfo, so a change to one does not carry over to the other.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 3}, {3, 3}, {6, 6}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
