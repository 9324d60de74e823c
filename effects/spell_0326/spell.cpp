// Effect 0326: a data-only effect, played by the host's template object from the program item of
// its package. Its start takes the alternative package from the host's mode record.
#include "effects/families/data_only/data_only.h"

namespace {

// All four Accele forms are here with their Move forms, but the gravity routine is pppKeGrvEff
// where effects 0320 and 0324 list pppKeGrvTgt. Three DrawMdl forms are named, so a change of one
// model routine leaves the other two entries in place.
constexpr auto kPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeGrvEff,
                 ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
                 ppp::pppScale, ppp::pppColor, ppp::pppVtMime, ppp::pppRandFV, ppp::pppRandIV, ppp::pppSRandFV,
                 ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix,
                 ppp::pppDrawMatrixFront, ppp::pppKeZCrctShp, ppp::pppDrawMdl, ppp::pppDrawMdlTs2, ppp::pppDrawMdlTs3,
                 ppp::pppDrawShape, ppp::pppKeShpTail2, ppp::pppKeShpTail3, ppp::pppVertexApLc, ppp::pppKeBornRnd6);

// The block is filled by field name, which keeps each value tied to its field; C++ still requires
// the names to follow the order of declaration. The digits spell 326 with a leading zero.
constexpr InfoBlockDesc kInfo{.number = {'0', '3', '2', '6'},
                              .count_a = 2,
                              .count_b = 2,
                              .count_c = 4,
                              .count_d = 12,
                              .count_e = 11,
                              .stream_length = 96,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// The total is 1 + 2 + 2 + 4 = 9 items, four of them sounds of kind 6.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 2}, {3, 2}, {6, 4}});
// Selecting ModeRecord changes only how the package is chosen; attach isn't named and keeps its
// default, unlike in effect 0324.
constexpr DataOnlyVariant kVariant{.alt_package_test = AltPackageTest::ModeRecord};

}  // namespace

DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
