// Effect 0127: one strike per target, 15 frames apart, 10 units below the
// target's launch point and sized by the target's height, with its hit 20
// frames into the strike and its sounds; the scene is dimmed until 14 frames
// after the last strike began. Its manager works in a larger buffer.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppSclMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {50};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 2}}));

constexpr int kStrikes = kMaxTargets;
constexpr int32_t kSpacing = 15;

constinit OnLoadedWork<0x50000> Work = {};
constinit PppSlot Slots[kStrikes] = {};
constinit SoundCueRecord Cues[kStrikes] = {};
constinit SceneTint Tint = {};

// Exactly one target: two held sounds; more: one placed sound per target.
constexpr SoundCueItem kOneTargetCues[] = {
    {kCuePlayTracked, 0, 0, 256}, {kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kTargetCues[] = {{kCuePlayAt, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

// The manager on the larger buffer (the member's work size).
void Spell0127ManagerSetup() { OnLoadedBindPrograms(Work); }

void Spell0127OnLoaded() {
  Spell0127ManagerSetup();
  const int n = Battle.targetCount < kStrikes ? Battle.targetCount : kStrikes;
  const SoundCueItem* cues = n == 1 ? kOneTargetCues : kTargetCues;
  for (int i = 0; i < n; ++i) {
    float ratio = ActorScaledHeight(i) / 17.0f;
    if (ratio < 1.0f) ratio = 1.0f;
    if (ratio > 3.0f) ratio = 3.0f;
    PppInstance* p = StrikeCreate(&Slots[i].instance, 0.14f * ratio, 0, kSpacing * i, 20, &HitEventTarget);
    Vec4 base;
    ActorPoint(BattleContextActorObject(i), 17, &base);
    base.y += 10.0f;
    InstancePlace(p, base);
    p->userWord = BattleContextActorIndex(i);
    InstanceCues(p, &Cues[i], cues);
  }
  SceneTintStart(&Tint, 8, 0.5f, 16, kSpacing * n + 14);
  Host::SceneFlagsSet(4);
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(127, Work, Spell0127OnLoaded);
