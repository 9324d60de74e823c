// Effect 0117: per target, 15 frames apart, a tall program 90 units above
// the target with its sounds, and 22 frames later a second program 6 units
// above it whose first step reports the hit on that target; the scene is
// dimmed until 31 frames after the last target's strike began.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 117, .start = OnLoadedStart::C, .loadFlag = 1, .soundEnd = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawShape, ppp::pppKeShpTail);
constexpr uint16_t kLifetimes[] = {45, 40};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 2}}));

// Two slots per target the battle context holds.
constexpr int kTargets = kMaxTargets;
constexpr int32_t kSpacing = 15;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppSlot Slots[2 * kTargets] = {};
constinit SoundCueRecord Cues[kTargets] = {};
constinit SceneTint Tint = {};

// One target: two held sounds; more: one placed sound per target.
constexpr SoundCueItem kOneTargetCues[] = {
    {kCuePlayTracked, 0, 0, 256}, {kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

void Spell0117OnLoaded() {
  OnLoadedBindPrograms(Work);
  const int n = Battle.targetCount < kTargets ? Battle.targetCount : kTargets;
  const SoundCueItem* cues = n == 1 ? kOneTargetCues : kPlacedSoundCues;
  int32_t delay = 0;
  for (int i = 0; i < n; ++i) {
    void* actor = BattleContextActorObject(i);
    Vec4 p;
    ActorPlace(actor, &p);
    const float y = p.y;
    Host::ActorGetPointPosition(actor, 17, &p);

    PppInstance* a = StrikeCreate(&Slots[2 * i].instance, 0.025f, 1, delay, 0, nullptr);
    a->scale.y *= 2.0f;
    InstancePlace(a, Vec4{p.x, y - 90.0f, p.z, 1.0f});
    InstanceCues(a, &Cues[i], cues);

    PppInstance* b = StrikeCreate(&Slots[2 * i + 1].instance, 0.032f, 0, delay + 22, 0, &HitEventTarget);
    InstancePlace(b, Vec4{p.x, y - 6.0f, p.z, 1.0f});
    b->userWord = BattleContextActorIndex(i);
    delay += kSpacing;
  }
  SceneTintStart(&Tint, 8, 0.33f, 16, kSpacing * n + 31);
  Host::SceneFlagsSet(4);
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0117OnLoaded);
