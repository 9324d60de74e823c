// Effect 0437: a data-only effect, played by the host's template object from the program item of
// its package. Its work area is twice the standard size.
#include "effects/families/data_only/data_only.h"

namespace {

// The effect has no step function of its own here: these routines are only listed, and the table
// reaches the effect as the last argument of the closing macro.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppVtMime,
    ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppMatrixXYZ,
    ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppDrawMatrixWood,
    ppp::pppKeZCrctShp, ppp::pppDrawMdlTs, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX,
    ppp::pppKeShpTail2, ppp::pppPointAp, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd6);

// The number is four separate characters with a leading zero, not the integer 437.
constexpr InfoBlockDesc kInfo{.number = {'0', '4', '3', '7'},
                              .count_a = 5,
                              .count_b = 1,
                              .count_c = 3,
                              .count_d = 7,
                              .count_e = 11,
                              .stream_length = 200,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffffffff};
// Defines InfoBlock from kInfo; it has to precede the closing macro, which takes its address.
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item type and its count, so {6, 5} means type 6 with indices 0 to 4.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {4, 1}, {6, 5}});
// 2048000 is 2000 x 1024, slightly less than 2 MiB (2097152).
constexpr DataOnlyVariant kVariant{.work_size = 2048000};

}  // namespace

DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
