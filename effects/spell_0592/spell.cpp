// Effect 0592: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// The 32 particle routines named for this effect. Nothing in this file calls them: the table only
// goes to the closing macro, as its last argument.
constexpr auto kPrograms =
    MakePppTable(ppp::pppKeThRes32x4, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                 ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
                 ppp::pppScale, ppp::pppColor, ppp::pppKeMvYpEff, ppp::pppRandFV, ppp::pppRandDownFV, ppp::pppRandIV,
                 ppp::pppRandHCV, ppp::pppMatrixXYZ, ppp::pppMatrixLoc, ppp::pppMatrixScl, ppp::pppParMatrix,
                 ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeDMat, ppp::pppKeZCrctShp, ppp::pppDrawMdl,
                 ppp::pppDrawShapeX, ppp::pppKeShpDtt, ppp::pppPointAp, ppp::pppKeBornRnd3, ppp::pppKeBornRnd5);

// The effect number is spelled as four characters, with a leading zero. Designated initialisers
// must follow the order in which the struct declares its fields, so a new one has to go in its
// declared place.
constexpr InfoBlockDesc kInfo{.number = {'0', '5', '9', '2'},
                              .count_a = 2,
                              .count_b = 3,
                              .count_c = 5,
                              .count_d = 8,
                              .count_e = 3,
                              .stream_length = 64,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 420,
                              .marker = 0xffffffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item kind and its count: one of kind 1, three each of kinds 2 and 3, five of
// kind 6, so 12 items in all.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 3}, {3, 3}, {6, 5}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
