// Effect 0485: a data-only effect, played by the host's template object from the program item of
// its package.
#include "effects/families/data_only/data_only.h"

namespace {

// Gathers a program table, an info block and package item counts as constants and passes them to
// one macro that makes the effect; no routine is written here.
constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppVtMimeSetupTwice, ppp::pppRandFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSRandUpFV,
    ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
    ppp::pppKeDMatFr, ppp::pppKeZCrct, ppp::pppKeThSft, ppp::pppDrawMdlTs, ppp::pppDrawMdlTs2, ppp::pppDrawMdl3,
    ppp::pppDrawMdlTs3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeMdlDtt, ppp::pppKeShpTail2, ppp::pppPointRAp,
    ppp::pppKeBornRnd2, ppp::pppKeBornRnd5, ppp::pppKeBornRnd6);

// The number is written as four characters, so the leading zero has to be kept: 485 is '0', '4',
// '8', '5'.
constexpr InfoBlockDesc kInfo{.number = {'0', '4', '8', '5'},
                              .count_a = 5,
                              .count_b = 10,
                              .count_c = 1,
                              .count_d = 12,
                              .count_e = 2,
                              .stream_length = 96,
                              .area4_size = 160,
                              .area6_size = 512,
                              .closing_size = 428,
                              .marker = 0xffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Each pair is an item type and the number of items of that type, 21 items in all; type 5 has no
// pair.
constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 8}, {3, 8}, {4, 2}, {6, 2}});

}  // namespace

// Stands outside the unnamed namespace, whose names can still be used up to the end of the file.
DATA_ONLY_EFFECT(kDataOnlyStandard, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock), nullptr, kPrograms);
