// Effect 0571: one strike per target, 15 frames apart, 35 units above the
// target's position and 25 units along its facing, with its hit 20 frames
// into the strike and a placed sound.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrixFront, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {36};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 1}}));

constexpr int kStrikes = kMaxTargets;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppSlot Slots[kStrikes] = {};
constinit SoundCueRecord Cues[kStrikes] = {};

constexpr SoundCueItem kCueList[] = {{kCuePlayAt, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

void Spell0571OnLoaded() {
  OnLoadedBindPrograms(Work);
  for (int i = 0; i < Battle.targetCount && i < kStrikes; ++i) {
    void* actor = BattleContextActorObject(i);
    PppInstance* p = StrikeCreate(&Slots[i].instance, 0.22f, 0, 15 * i, 20, &HitEventTarget);
    Vec4 base;
    ActorPlace(actor, &base);
    base.y -= 35.0f;
    InstancePlace(p, base, InstanceFacing(actor));
    p->offset.z = -25.0f;
    p->userWord = BattleContextActorIndex(i);
    InstanceCues(p, &Cues[i], kCueList);
  }
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(571, Work, Spell0571OnLoaded);
