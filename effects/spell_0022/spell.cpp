// Effect 0022: a data-only effect, played by the host's template object from the program item of
// its package. Its start takes the alternative package from the host's mode record.
#include "effects/families/data_only/data_only.h"

namespace {

// Supplies the program functions, info block, package item counts and start variant that the
// data-only family needs to play this effect, with no callbacks or per-frame code of its own.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppKeDrct,
    ppp::pppRandFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppRandHCV, ppp::pppSRandFV, ppp::pppSRandUpFV,
    ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix,
    ppp::pppDrawMatrixFront, ppp::pppKeDMat, ppp::pppKeDMatFr, ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppDrawMdl2,
    ppp::pppDrawMdlTs2, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeShpTail2, ppp::pppKeShpDtt,
    ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeAcmSolid);

// The number is stored as four characters, not as an integer, and spells the effect's own 0022.
constexpr InfoBlockDesc kInfo{.number = {'0', '0', '2', '2'},
                              .count_a = 9,
                              .count_b = 1,
                              .count_c = 11,
                              .count_d = 2,
                              .count_e = 10,
                              .stream_length = 320,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffffffff};
// Defines InfoBlock, whose address the overlay table below takes, so it has to come before the
// effect's registration.
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is a kind and its count, 18 items in all; the counts have to agree with the package.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 5}, {3, 5}, {4, 1}, {6, 6}});
// Only the package test is set here; the variant's other members keep their defaults.
constexpr DataOnlyVariant kVariant{.alt_package_test = AltPackageTest::ModeRecord};

}  // namespace

DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
