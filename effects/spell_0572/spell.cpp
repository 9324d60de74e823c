// Effect 0572: one strike per target, 15 frames apart, 13 units above the
// target's position and 6 units along its facing, with its hit 20 frames
// into the strike and a placed sound. Cast from the side that is not side A,
// each strike installs package item 9.0 into host slot (7, 0) on its first
// step.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 572, .start = OnLoadedStart::A, .loadFlag = 1, .soundEnd = 0};

ON_LOADED_STRIKE_MEMBER(kPppWorkSize, 36, PackageCounts({{2, 1}, {3, 1}, {6, 1}, {9, 1}}),
                        MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppColMove, ppp::pppMatrixXYZ,
                                     ppp::pppDrawMatrixFront, ppp::pppDrawMdlTs));

constexpr StrikeForm kStrike = {
    .scale = 0.1f, .hit = 20, .point = kStrikeAtPosition, .lift = -13.0f, .facing = 1, .along = -6.0f};

// Runs once, on the strike's first step.
void Spell0572ItemInstall(PppInstance* p) {
  Host::ResourceItemInstall(7, 0, Host::ResourceGetItem(&Package, 9, 0));
  p->updateCallback = nullptr;
}

void Spell0572OnLoaded() {
  OnLoadedBindPrograms(Work);
  const bool install = Host::CharacterIsSideA(Battle.caster) == 0;
  const int n = OnLoadedStrikes(kStrike, Slots, Cues, kStrikes);
  if (install)
    for (int i = 0; i < n; ++i) Slots[i].instance.updateCallback = &Spell0572ItemInstall;
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0572OnLoaded);
