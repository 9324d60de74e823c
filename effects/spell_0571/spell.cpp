// Effect 0571: one strike per target, 15 frames apart, 35 units above the
// target's position and 25 units along its facing, with its hit 20 frames
// into the strike and a placed sound.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 571, .start = OnLoadedStart::A, .loadFlag = 1, .soundEnd = 0};

ON_LOADED_STRIKE_MEMBER(kPppWorkSize, 36, PackageCounts({{2, 1}, {3, 1}, {6, 1}}),
                        MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppMatrixXYZ,
                                     ppp::pppDrawMatrixFront, ppp::pppDrawShape));

constexpr StrikeForm kStrike = {
    .scale = 0.22f, .hit = 20, .point = kStrikeAtPosition, .lift = -35.0f, .facing = 1, .along = -25.0f};

}  // namespace

ON_LOADED_STRIKE_EFFECT(kForms, kStrike);
