// Effect 0143: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Supplies constant tables and leaves the playing to the host. The closing macro receives the
// program table and the package counts directly and the info block by way of the overlay table, so
// this order of definitions has to stay.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes24, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeHmgEff,
    ppp::pppKeGrvEff, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
    ppp::pppScale, ppp::pppColor, ppp::pppRandFV, ppp::pppRandIV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixZXY,
    ppp::pppMatrixLoc, ppp::pppMatrixScl, ppp::pppDrawMatrixFront, ppp::pppDrawMdl, ppp::pppDrawMdlTs2,
    ppp::pppDrawMdl3, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeMdlDtt, ppp::pppKeShpTail2,
    ppp::pppKeShpDtt, ppp::pppVertexApLc, ppp::pppKeBornRnd5, ppp::pppKeBornRnd6, ppp::pppKeLnsLp);

// The sizes are particular to this effect: stream_length is 96 and closing_size 412, where effect
// 0141 has 64 and 428, so a block copied from another effect needs its values checked one by one.
constexpr InfoBlockDesc kInfo{.number = {'0', '1', '4', '3'},
                              .count_a = 2,
                              .count_b = 10,
                              .count_c = 11,
                              .count_d = 11,
                              .count_e = 12,
                              .stream_length = 96,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 412,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Kind and count pairs: 1 + 7 + 7 + 4 makes 19 items, and kind 4 is absent.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 7}, {3, 7}, {6, 4}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
