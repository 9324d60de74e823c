// Effect 0010: one strike per character of the effect's character list, in
// the list's order and 15 frames apart, on the target that character is (the
// first target when it is none of them), at its launch point lowered by 3
// units and along its facing, with its hit 20 frames into the strike and a
// placed sound.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 10, .start = OnLoadedStart::A, .loadFlag = 1, .soundEnd = 0};

ON_LOADED_STRIKE_MEMBER(kPppWorkSize, 36, PackageCounts({{2, 1}, {3, 1}, {6, 1}}),
                        MakePppTable(ppp::pppMove, ppp::pppAngle, ppp::pppScale, ppp::pppMatrixXYZ,
                                     ppp::pppDrawMatrixFront, ppp::pppDrawShape));

// A listed character stands for a target, so the list is taken up to the
// number of targets the battle context can hold (kStrikes).
constexpr StrikeForm kStrike = {.scale = 0.12f, .hit = 20, .lift = -3.0f, .facing = 1};

// The target position of a character; 0 (the first target) when it is no target.
int TargetOf(uint8_t character) {
  for (int j = 0; j < Battle.targetCount; ++j)
    if (BattleContextActorIndex(j) == character) return j;
  return 0;
}

void Spell0010OnLoaded() {
  OnLoadedBindPrograms(Work);
  int32_t count = 0;
  const uint8_t* list = static_cast<const uint8_t*>(Host::CharacterListGet(CurrentEffectHandle, &count, 0));
  if (list == nullptr || count < 0 || Battle.targetCount <= 0) count = 0;
  if (count > kStrikes) count = kStrikes;
  for (int k = 0; k < count; ++k) OnLoadedStrike(kStrike, &Slots[k], &Cues[k], kPlacedSoundCues, k, TargetOf(list[k]));
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0010OnLoaded);
