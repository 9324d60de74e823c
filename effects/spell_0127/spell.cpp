// Effect 0127: one strike per target, 15 frames apart, 10 units below the
// target's launch point and sized by the target's height, with its hit 20
// frames into the strike and its sounds; the scene is dimmed until 14 frames
// after the last strike began. Its manager works in a larger buffer.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 127, .start = OnLoadedStart::C, .loadFlag = 1, .soundEnd = 1};

ON_LOADED_STRIKE_MEMBER(0x50000, 50, PackageCounts({{2, 1}, {3, 1}, {6, 2}}),
                        MakePppTable(ppp::pppMove, ppp::pppSclMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                     ppp::pppDrawMatrix, ppp::pppDrawShape));

constexpr int32_t kSpacing = 15;

constinit SceneTint Tint = {};

// Exactly one target: two held sounds; more: one placed sound per target.
constexpr SoundCueItem kOneTargetCues[] = {
    {kCuePlayTracked, 0, 0, 256}, {kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

// The strike grows with the target's height, from 1 to 3 times.
float Spell0127Size(int target) {
  float ratio = ActorScaledHeight(target) / 17.0f;
  if (ratio < 1.0f) ratio = 1.0f;
  if (ratio > 3.0f) ratio = 3.0f;
  return ratio;
}

constexpr StrikeForm kStrike = {.scale = 0.14f, .hit = 20, .lift = 10.0f, .size = &Spell0127Size, .spacing = kSpacing};

// The manager on the larger buffer (the member's work size).
void Spell0127ManagerSetup() { OnLoadedBindPrograms(Work); }

void Spell0127OnLoaded() {
  Spell0127ManagerSetup();
  const int n = Battle.targetCount < kStrikes ? Battle.targetCount : kStrikes;
  OnLoadedStrikes(kStrike, Slots, Cues, kStrikes, n == 1 ? kOneTargetCues : kPlacedSoundCues);
  SceneTintStart(&Tint, 8, 0.5f, 16, kSpacing * n + 14);
  Host::SceneFlagsSet(4);
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0127OnLoaded);
