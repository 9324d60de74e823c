// Effect 0024: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Describes the effect entirely through constant tables, which the last line passes to the
// data-only family; no code here runs per frame.
constexpr auto kPrograms =
    MakePppTable(ppp::pppKeThRes24, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                 ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle,
                 ppp::pppScale, ppp::pppColor, ppp::pppRandFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix,
                 ppp::pppMatrixXYZ, ppp::pppMatrixZXY, ppp::pppMatrixLoc, ppp::pppMatrixScl, ppp::pppParMatrix,
                 ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeZCrctShp, ppp::pppKeThSft, ppp::pppDrawMdl,
                 ppp::pppDrawMdlTs2, ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeMdlDtt,
                 ppp::pppPointAp, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd5, ppp::pppKeLnsLpSft);

// The number is held as the characters of 0024. The marker is 0xffff here, not the full 32-bit
// 0xffffffff that effect 0022 uses, so the block cannot simply be copied between the two.
constexpr InfoBlockDesc kInfo{.number = {'0', '0', '2', '4'},
                              .count_a = 8,
                              .count_b = 6,
                              .count_c = 2,
                              .count_d = 4,
                              .count_e = 7,
                              .stream_length = 64,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffff};
// Has to precede the registration, which passes the address of InfoBlock to the overlay table.
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Kinds paired with counts, 8 items in all; change them only together with the package.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 2}, {3, 2}, {4, 1}, {6, 2}});

}  // namespace

// Uses the family's standard variant, so no variant constant is declared here.
DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
