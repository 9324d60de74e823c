// Effect 0572: one strike per target, 15 frames apart, 13 units above the
// target's position and 6 units along its facing, with its hit 20 frames
// into the strike and a placed sound. Cast from the side that is not side A,
// each strike installs package item 9.0 into host slot (7, 0) on its first
// step.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppColMove, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrixFront, ppp::pppDrawMdlTs);
constexpr uint16_t kLifetimes[] = {36};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 1}, {9, 1}}));

constexpr int kStrikes = kMaxTargets;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppSlot Slots[kStrikes] = {};
constinit SoundCueRecord Cues[kStrikes] = {};

constexpr SoundCueItem kCueList[] = {{kCuePlayAt, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

// Runs once, on the strike's first step.
void Spell0572ItemInstall(PppInstance* p) {
  Host::ResourceItemInstall(7, 0, Host::ResourceGetItem(&Package, 9, 0));
  p->updateCallback = nullptr;
}

void Spell0572OnLoaded() {
  OnLoadedBindPrograms(Work);
  const bool install = Host::CharacterIsSideA(Battle.caster) == 0;
  for (int i = 0; i < Battle.targetCount && i < kStrikes; ++i) {
    void* actor = BattleContextActorObject(i);
    PppInstance* p = StrikeCreate(&Slots[i].instance, 0.1f, 0, 15 * i, 20, &HitEventTarget);
    Vec4 base;
    ActorPlace(actor, &base);
    base.y -= 13.0f;
    InstancePlace(p, base, InstanceFacing(actor));
    p->offset.z = -6.0f;
    p->userWord = BattleContextActorIndex(i);
    if (install) p->updateCallback = &Spell0572ItemInstall;
    InstanceCues(p, &Cues[i], kCueList);
  }
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(572, Work, Spell0572OnLoaded);
