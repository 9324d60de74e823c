// Effect 0229: one strike per target, 15 frames apart, at the target's
// launch point, with its hit 20 frames into the strike and a placed sound.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppSclMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {36};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 1}}));

// One strike per target the battle context holds.
constexpr int kStrikes = kMaxTargets;
constexpr int32_t kPointLaunch = 17;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppSlot Slots[kStrikes] = {};
constinit SoundCueRecord Cues[kStrikes] = {};

constexpr SoundCueItem kCueList[] = {{kCuePlayAt, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

void Spell0229OnLoaded() {
  OnLoadedBindPrograms(Work);
  for (int i = 0; i < Battle.targetCount && i < kStrikes; ++i) {
    void* actor = BattleContextActorObject(i);
    PppInstance* p = StrikeCreate(&Slots[i].instance, 0.17f, 0, 15 * i, 20, &HitEventTarget);
    Vec4 base;
    ActorPoint(actor, kPointLaunch, &base);
    InstancePlace(p, base);
    p->userWord = BattleContextActorIndex(i);
    InstanceCues(p, &Cues[i], kCueList);
  }
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(229, Work, Spell0229OnLoaded);
