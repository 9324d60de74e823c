// Effect 0629: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Describes the effect to the shared data-only family through constants alone: the ppp entries it
// offers, its info block and the make-up of its package. The closing macro receives all three, and
// no step of the playback is coded here.
constexpr auto kPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove,
                 ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV,
                 ppp::pppRandUpFV, ppp::pppRandUpIV, ppp::pppSRandFV, ppp::pppSMatrix, ppp::pppMatrixXYZ,
                 ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeZCrct,
                 ppp::pppKeZCrctShp, ppp::pppDrawMdl3, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX,
                 ppp::pppKeMdlDtt, ppp::pppVertexApLc, ppp::pppKeBornRnd2, ppp::pppKeBornRnd5);

// Designated initialisers must keep the member order of InfoBlockDesc, so a new field goes in at
// its declared place. The marker fills 32 bits here; 0xffff would be a different value,
// 0x0000ffff, once widened.
constexpr InfoBlockDesc kInfo{.number = {'0', '6', '2', '9'},
                              .count_a = 9,
                              .count_b = 4,
                              .count_c = 6,
                              .count_d = 11,
                              .count_e = 11,
                              .stream_length = 400,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffffffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Pairs of item type and count: 1 + 2 + 2 + 3 = 8 items, with types 4 and 5 left out.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 2}, {3, 2}, {6, 3}});

}  // namespace

DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
