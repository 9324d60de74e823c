// Effect 0112: one strike per target, 15 frames apart, at the target's
// launch point, with its hit 18 frames into the strike and a placed sound;
// the scene is dimmed until 17 frames after the last strike began.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 112, .start = OnLoadedStart::A, .loadFlag = 1, .soundEnd = 0};

ON_LOADED_STRIKE_MEMBER(kPppWorkSize, 50, PackageCounts({{2, 1}, {3, 1}, {6, 1}}),
                        MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ, ppp::pppDrawMatrix,
                                     ppp::pppDrawShape));

constexpr int32_t kSpacing = 15;

constinit SceneTint Tint = {};

constexpr StrikeForm kStrike = {.scale = 0.25f, .hit = 18, .spacing = kSpacing};

void Spell0112OnLoaded() {
  OnLoadedBindPrograms(Work);
  const int n = OnLoadedStrikes(kStrike, Slots, Cues, kStrikes);
  SceneTintStart(&Tint, 8, 0.33f, 16, kSpacing * n + 17);
  Host::SceneFlagsSet(4);
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0112OnLoaded);
