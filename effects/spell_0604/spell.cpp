// Effect 0604: a data-only effect, played by the host's template object from the program item of
// its package. Its start takes the alternative package from the host's mode record and attaches the host
// object; its end detaches it.
#include "effects/families/data_only/data_only.h"

namespace {

constexpr auto kPrograms =
    MakePppTable(ppp::pppKeThRes128, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                 ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
                 ppp::pppScale, ppp::pppColor, ppp::pppRandIV, ppp::pppRandHCV, ppp::pppSRandFV, ppp::pppSMatrix,
                 ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
                 ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppKeThTp, ppp::pppDrawMdl, ppp::pppDrawMdl3,
                 ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd2, ppp::pppKeBornRnd5, ppp::pppKeLnsLpSft);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '0', '4'},
                              .count_a = 1,
                              .count_b = 7,
                              .count_c = 11,
                              .count_d = 3,
                              .count_e = 7,
                              .stream_length = 320,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 1}, {3, 1}, {6, 5}});
constexpr DataOnlyVariant kVariant{.alt_package_test = AltPackageTest::ModeRecord, .attach = true};

}  // namespace

DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
