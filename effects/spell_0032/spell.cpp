// Effect 0032: one program at the first target's launch point that hits all
// targets 20 frames in, holding its sound while it plays.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 32, .start = OnLoadedStart::A, .loadFlag = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ, ppp::pppDrawMatrix,
                                        ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {45};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 1}}));

}  // namespace

ON_LOADED_EFFECT(kForms, FirstTargetStrikeWork, FirstTargetStrikeOnLoaded);
