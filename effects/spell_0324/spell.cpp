// Effect 0324: a data-only effect, played by the host's template object from the program item of
// its package. Its start attaches the host object; its end detaches it.
#include "effects/families/data_only/data_only.h"

namespace {

// pppAngMove is listed without pppAngAccele, while the plain, Scl and Col routines have both
// forms. The table therefore can't be exchanged for that of effect 0320, which has all four Accele
// forms but lacks others named here, such as pppKeMvYpEff.
constexpr auto kPrograms =
    MakePppTable(ppp::pppKeGrvTgt, ppp::pppAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
                 ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
                 ppp::pppKeMvYpEff, ppp::pppKeDrct, ppp::pppRandFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix,
                 ppp::pppMatrixXYZ, ppp::pppMatrixLoc, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppKeParMatR,
                 ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeDMatFr, ppp::pppKeZCrct, ppp::pppKeThSft,
                 ppp::pppDrawMdlTs2, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeMdlDtt, ppp::pppVertexAp,
                 ppp::pppVertexApLc, ppp::pppKeBornRnd5, ppp::pppKeLnsLp, ppp::pppKeLnsArnd);

// The digits spell 324 with a leading zero. Only the number, the five counts and stream_length are
// particular to this effect; the area sizes, closing size and marker equal those of effect 0320.
constexpr InfoBlockDesc kInfo{.number = {'0', '3', '2', '4'},
                              .count_a = 7,
                              .count_b = 8,
                              .count_c = 11,
                              .count_d = 11,
                              .count_e = 3,
                              .stream_length = 400,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// By kind this makes 1 + 3 + 3 + 1 = 8 items, the last being a single sound of kind 6.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 3}, {3, 3}, {6, 1}});
// Only attach is named, so the other fields of the variant keep their defaults. This is what sets
// the effect apart from those that pass kDataOnlyStandard.
constexpr DataOnlyVariant kVariant{.attach = true};

}  // namespace

DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
