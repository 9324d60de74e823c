// Effect 0229: one strike per target, 15 frames apart, at the target's
// launch point, with its hit 20 frames into the strike and a placed sound.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 229, .start = OnLoadedStart::A, .loadFlag = 1, .soundEnd = 0};

ON_LOADED_STRIKE_MEMBER(kPppWorkSize, 36, PackageCounts({{2, 1}, {3, 1}, {6, 1}}),
                        MakePppTable(ppp::pppMove, ppp::pppSclMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                     ppp::pppDrawMatrix, ppp::pppDrawShape));

constexpr StrikeForm kStrike = {.scale = 0.17f, .hit = 20};

}  // namespace

ON_LOADED_STRIKE_EFFECT(kForms, kStrike);
