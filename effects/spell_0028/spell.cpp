// Effect 0028: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Supplies a program table, an info block and a package composition, and registers the three
// through DATA_ONLY_EFFECT without any frame code. The table and the counts are passed as they
// are; the info block is built by its macro from kInfo and passed on as a pointer.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes24x4, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeGrvEff,
    ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
    ppp::pppColor, ppp::pppVertexAttend, ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppRandDownHCV,
    ppp::pppSRandFV, ppp::pppSRandDownFV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppKeOfsMatXYZ,
    ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeZCrctShp, ppp::pppKeThTp, ppp::pppDrawMdl,
    ppp::pppDrawMdlTs, ppp::pppDrawMdlTs2, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppKeMdlDtt, ppp::pppKeShpTail3,
    ppp::pppPointAp, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd2, ppp::pppKeBornRnd5);

constexpr InfoBlockDesc kInfo{.number = {'0', '0', '2', '8'},
                              .count_a = 3,
                              .count_b = 5,
                              .count_c = 4,
                              .count_d = 6,
                              .count_e = 4,
                              .stream_length = 320,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
// The block has to be declared ahead of the closing macro, which takes its address.
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Kinds 2 and 3 hold three items each and kind 6 holds six; with the single item of kind 1 that
// makes 13.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 3}, {3, 3}, {6, 6}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
