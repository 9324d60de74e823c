// Effect 0595: a data-only effect, played by the host's template object from the program item of
// its package. It binds its program set with flag 1.
#include "effects/families/data_only/data_only.h"

namespace {

// The 40 particle routines named for this effect, reached only through the closing macro, so a
// routine dropped from this list is no longer handed over with it.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeGrvTgt, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeGrvEff,
    ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
    ppp::pppColor, ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppMatrixXYZ,
    ppp::pppMatrixLoc, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
    ppp::pppDrawMatrixWood, ppp::pppKeZCrctShp, ppp::pppKeThSft, ppp::pppDrawMdlTs, ppp::pppDrawMdl2,
    ppp::pppDrawMdlTs2, ppp::pppDrawMdl3, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeShpTail3,
    ppp::pppKeShpTail2X, ppp::pppVertexApLc, ppp::pppKeBornRnd6, ppp::pppKeLnsLpSft, ppp::pppKeLnsArnd);

// The marker sets just the low 16 bits here, 65535, where effect 0592 sets all 32.
constexpr InfoBlockDesc kInfo{.number = {'0', '5', '9', '5'},
                              .count_a = 4,
                              .count_b = 11,
                              .count_c = 1,
                              .count_d = 10,
                              .count_e = 8,
                              .stream_length = 128,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// As kind and count pairs: two items of kind 4 and one each of kinds 1, 2, 3 and 6, so six in all.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 1}, {3, 1}, {4, 2}, {6, 1}});
// Only the flag is named, so the variant's other fields keep their defaults.
constexpr DataOnlyVariant kVariant{.bind_flag = 1};

}  // namespace

// Passing kVariant is what carries the bind flag into the effect; the constant has no other use
// here.
DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
