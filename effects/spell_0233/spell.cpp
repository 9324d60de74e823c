// Effect 0233: one strike per target, 15 frames apart, at the target's x and
// z and at its chest height lowered by half its scaled height (then 3 units
// down), with its hit 20 frames into the strike and a placed sound.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppColMove, ppp::pppScale, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppKeShpTail);
constexpr uint16_t kLifetimes[] = {36};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 1}}));

constexpr int kStrikes = kMaxTargets;
constexpr int32_t kPointChest = 6;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppSlot Slots[kStrikes] = {};
constinit SoundCueRecord Cues[kStrikes] = {};

constexpr SoundCueItem kCueList[] = {{kCuePlayAt, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

void Spell0233OnLoaded() {
  OnLoadedBindPrograms(Work);
  for (int i = 0; i < Battle.targetCount && i < kStrikes; ++i) {
    void* actor = BattleContextActorObject(i);
    PppInstance* p = StrikeCreate(&Slots[i].instance, 0.15f, 0, 15 * i, 20, &HitEventTarget);
    Vec4 base;
    ActorPlace(actor, &base);
    Vec4 chest = base;
    Host::ActorGetPointPosition(actor, kPointChest, &chest);
    base.y = chest.y - 0.5f * ActorScaledHeight(i);
    base.y += 3.0f;
    InstancePlace(p, base);
    p->userWord = BattleContextActorIndex(i);
    InstanceCues(p, &Cues[i], kCueList);
  }
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(233, Work, Spell0233OnLoaded);
