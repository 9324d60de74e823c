// Effect 0283: a data-only effect, played by the host's template object from the program item of
// its package. Its work area is twice the standard size, and its start hands the host an extra data block right
// after preparing the package.
#include "effects/families/data_only/data_only.h"

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove,
    ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV, ppp::pppRandIV,
    ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeDMat,
    ppp::pppDrawMdlTs, ppp::pppDrawMdl2, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeMdlDtt,
    ppp::pppKeShpTail2X, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeLnsLp, ppp::pppKeLnsArnd);

constexpr InfoBlockDesc kInfo{.number = {'0', '2', '8', '3'},
                              .count_a = 11,
                              .count_b = 10,
                              .count_c = 9,
                              .count_d = 1,
                              .count_e = 5,
                              .stream_length = 128,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 416,
                              .marker = 0xffffffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr PackageComposition kItems = PackageCounts({{1, 1}, {6, 6}});
constexpr DataOnlyVariant kVariant{.work_size = 2048000, .extra_block_at = ExtraBlockAt::AfterPrepare};

// Host data handed over with PackageSetExtraBlock; only the host reads it.
alignas(16) constinit uint8_t ExtraDataBlock[64] = {};

}  // namespace

DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), ExtraDataBlock, kPrograms);
