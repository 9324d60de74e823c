// Effect 0112: one strike per target, 15 frames apart, at the target's
// launch point, with its hit 18 frames into the strike and a placed sound;
// the scene is dimmed until 17 frames after the last strike began.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {50};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 1}}));

constexpr int kStrikes = kMaxTargets;
constexpr int32_t kSpacing = 15;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppSlot Slots[kStrikes] = {};
constinit SoundCueRecord Cues[kStrikes] = {};
constinit SceneTint Tint = {};

constexpr SoundCueItem kCueList[] = {{kCuePlayAt, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

void Spell0112OnLoaded() {
  OnLoadedBindPrograms(Work);
  const int n = Battle.targetCount < kStrikes ? Battle.targetCount : kStrikes;
  for (int i = 0; i < n; ++i) {
    PppInstance* p = StrikeCreate(&Slots[i].instance, 0.25f, 0, kSpacing * i, 18, &HitEventTarget);
    Vec4 base;
    ActorPoint(BattleContextActorObject(i), 17, &base);
    InstancePlace(p, base);
    p->userWord = BattleContextActorIndex(i);
    InstanceCues(p, &Cues[i], kCueList);
  }
  SceneTintStart(&Tint, 8, 0.33f, 16, kSpacing * n + 17);
  Host::SceneFlagsSet(4);
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(112, Work, Spell0112OnLoaded);
