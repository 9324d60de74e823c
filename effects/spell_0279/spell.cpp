// Effect 0279: a data-only effect, played by the host's template object from the program item of
// its package. Its start attaches the host object; its end detaches it.
#include "effects/families/data_only/data_only.h"

namespace {

// Everything here is constant data: a table of ppp routines, an info block, a package composition
// and a variant, with no task or per-frame code. The macro at the end joins them into the effect,
// and the info block reaches it by address through the overlay table.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppVtMime,
    ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix,
    ppp::pppMatrixXYZ, ppp::pppMatrixYXZ, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix,
    ppp::pppDrawMatrixFront, ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppKeThSft, ppp::pppDrawMdl, ppp::pppDrawMdl2,
    ppp::pppDrawMdl3, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeShpTail2, ppp::pppPointAp,
    ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd2, ppp::pppKeBornRnd5, ppp::pppKeLnsLpSft);

constexpr InfoBlockDesc kInfo{.number = {'0', '2', '7', '9'},
                              .count_a = 10,
                              .count_b = 7,
                              .count_c = 3,
                              .count_d = 1,
                              .count_e = 8,
                              .stream_length = 64,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item kind and its count, so {2, 3} means three items of kind 2, at indexes 0 to
// 2.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 3}, {3, 3}, {6, 5}});
// Members not named here keep the defaults of DataOnlyVariant, so attach is the only setting this
// effect chooses itself.
constexpr DataOnlyVariant kVariant{.attach = true};

}  // namespace

// The null argument stands where an effect with an extra data block passes it; this one has none.
DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
