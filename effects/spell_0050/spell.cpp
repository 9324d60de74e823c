// Effect 0050: the strike of effect 0032 with its own package: one program
// at the first target's launch point that hits all targets 20 frames in,
// holding its sound while it plays.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 50, .start = OnLoadedStart::A, .loadFlag = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {55};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 1}}));

}  // namespace

ON_LOADED_EFFECT(kForms, FirstTargetStrikeWork, FirstTargetStrikeOnLoaded);
