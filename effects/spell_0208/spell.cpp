// Effect 0208: a data-only effect, played by the host's template object from the program item of
// its package. It has two program sets, each with its own table, binds them with flag 1 and carries no info block.
#include "effects/families/data_only/data_only.h"

namespace {

constexpr auto kProgramsA = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppKeMvYpEff,
    ppp::pppRandFV, ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppRandUpHCV, ppp::pppSRandDownFV, ppp::pppSMatrix,
    ppp::pppMatrixXYZ, ppp::pppMatrixYZX, ppp::pppMatrixLoc, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix,
    ppp::pppDrawMatrixFront, ppp::pppKeDMat, ppp::pppKeDMatFr, ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppDrawMdlTs2,
    ppp::pppDrawMdl3, ppp::pppDrawShape, ppp::pppDrawShapeX, ppp::pppKeShpTail2, ppp::pppKeShpDtt, ppp::pppVertexAp,
    ppp::pppVertexApLc, ppp::pppKeLnsLpSft, ppp::pppKeLnsFls);

constexpr auto kProgramsB = MakePppTable(
    ppp::pppKeThRes24, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove,
    ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor,
    ppp::pppVertexAttend, ppp::pppRandFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix, ppp::pppMatrixXYZ,
    ppp::pppMatrixScl, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront, ppp::pppKeZCrctShp, ppp::pppKeTh, ppp::pppDrawMdl,
    ppp::pppDrawMdl3, ppp::pppDrawShape, ppp::pppKeShpTail2, ppp::pppKeBornRnd6, ppp::pppKeLnsLp);

constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 4}, {3, 4}, {6, 5}});
constexpr DataOnlyVariant kVariant{.bind_flag = 1};

}  // namespace

DATA_ONLY_EFFECT2(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G15, nullptr), nullptr, kProgramsA,
                  kProgramsB);
