// Effect 0608: a data-only effect, played by the host's template object from the program item of
// its package. Its start hands the host an extra data block once the program item is fetched.
#include "effects/families/data_only/data_only.h"

namespace {

constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes8, ppp::pppAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeGrvEff, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppKeDrct, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix, ppp::pppMatrixXYZ,
    ppp::pppMatrixScl, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppKeThTp,
    ppp::pppDrawMdl, ppp::pppDrawMdl3, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeShpTail,
    ppp::pppKeShpDtt, ppp::pppPointRAp, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd5, ppp::pppKeBornRnd6);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '0', '8'},
                              .count_a = 11,
                              .count_b = 2,
                              .count_c = 8,
                              .count_d = 5,
                              .count_e = 4,
                              .stream_length = 128,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 2}});
constexpr DataOnlyVariant kVariant{.extra_block_at = ExtraBlockAt::AfterItem};

// Host data handed over with PackageSetExtraBlock; only the host reads it.
alignas(16) constinit uint8_t ExtraDataBlock[64] = {};

}  // namespace

DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), ExtraDataBlock, kPrograms);
