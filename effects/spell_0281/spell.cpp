// Effect 0281: a data-only effect, played by the host's template object from the program item of
// its package. It binds its program set with flag 1.
#include "effects/families/data_only/data_only.h"

namespace {

// Describes one effect to the data-only family through constants alone; no function is defined
// here. The routine table, composition and variant go straight into the closing macro, while the
// info block is first defined as an object so that the overlay table can point to it.
constexpr auto kPrograms = MakePppTable(
    ppp::pppKeThRes8, ppp::pppAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppAngMove, ppp::pppSclMove,
    ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV, ppp::pppRandIV,
    ppp::pppSRandFV, ppp::pppMatrixXYZ, ppp::pppMatrixZXY, ppp::pppMatrixLoc, ppp::pppMatrixScl, ppp::pppParMatrix,
    ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeDMatFr, ppp::pppKeZCrct, ppp::pppDrawMdl, ppp::pppDrawMdlTs,
    ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeMdlDtt, ppp::pppKeShpTail2, ppp::pppPointAp, ppp::pppVertexAp,
    ppp::pppVertexApLc, ppp::pppKeBornRnd3);

// The number is four characters, not an integer, so the leading zero is part of it.
constexpr InfoBlockDesc kInfo{.number = {'0', '2', '8', '1'},
                              .count_a = 5,
                              .count_b = 2,
                              .count_c = 9,
                              .count_d = 6,
                              .count_e = 9,
                              .stream_length = 320,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 416,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 2}, {3, 2}, {4, 1}, {6, 3}});
// bind_flag is set by name and the other members, attach among them, keep their defaults.
constexpr DataOnlyVariant kVariant{.bind_flag = 1};

}  // namespace

// InfoBlock is passed by address, so its definition has to stay above this line. The null argument
// means no extra data block.
DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
