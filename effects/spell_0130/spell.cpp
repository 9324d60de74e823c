// Effect 0130: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Describes the effect entirely with compile-time constants and defines no function of its own.
// kPrograms names the ppp programs, kInfo supplies the fields of InfoBlock, and kItems gives the
// package's item counts by kind. The macro at the end takes all of them, the block by its address
// inside the overlay table. Each definition must stand before its user: kInfo before InfoBlock,
// and both before the last line.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes32, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix,
    ppp::pppMatrixXYZ, ppp::pppMatrixZYX, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppKeParMatR, ppp::pppDrawMatrix,
    ppp::pppDrawMatrixFront, ppp::pppDrawMatrixWood, ppp::pppKeDMat, ppp::pppKeZCrct, ppp::pppKeZCrctShp,
    ppp::pppKeThTp, ppp::pppDrawMdl, ppp::pppDrawMdlTs, ppp::pppDrawMdl3, ppp::pppDrawShape, ppp::pppDrawShapeX,
    ppp::pppVertexAp, ppp::pppKeBornRnd6, ppp::pppKeLnsLpSft, ppp::pppKeLnsCrn, ppp::pppKeLnsFls);

constexpr InfoBlockDesc kInfo{.number = {'0', '1', '3', '0'},
                              .count_a = 5,
                              .count_b = 1,
                              .count_c = 9,
                              .count_d = 2,
                              .count_e = 11,
                              .stream_length = 200,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item kind and how many of it the package has: 1 + 6 + 6 + 2 + 4 makes 19 items,
// with none of kind 5.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 6}, {3, 6}, {4, 2}, {6, 4}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
