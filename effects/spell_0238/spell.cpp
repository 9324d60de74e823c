// Effect 0238: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Three constants describe the whole effect, and no routine here runs per frame: the program table
// and the package's item counts go straight to the closing macro, while the info block is first
// wrapped into the overlay table by address.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes24x4, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppKeDrct, ppp::pppVtMime, ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppRandHCV, ppp::pppSRandFV,
    ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix,
    ppp::pppDrawMatrixFront, ppp::pppKeDMat, ppp::pppDrawMdl, ppp::pppDrawMdlTs, ppp::pppDrawMdlTs2, ppp::pppDrawShape,
    ppp::pppPointAp, ppp::pppVertexAp, ppp::pppVertexApAt, ppp::pppKeBornRnd5, ppp::pppKeLnsArnd);

constexpr InfoBlockDesc kInfo{.number = {'0', '2', '3', '8'},
                              .count_a = 8,
                              .count_b = 11,
                              .count_c = 6,
                              .count_d = 10,
                              .count_e = 7,
                              .stream_length = 400,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
// Has to stand before the closing macro line, which takes the address of the InfoBlock name
// introduced here.
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Groups are listed by number with their item counts, and group 5 has no entry: 1 + 2 + 2 + 1 + 4
// makes 10 items, with indices starting at 0 in each group.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 2}, {3, 2}, {4, 1}, {6, 4}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
