// Effect 0115: per target, 15 frames apart, a tall program 90 units above
// the target with a placed sound, and 22 frames later a second program 6
// units above it whose first step reports the hit on that target.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 115, .start = OnLoadedStart::A, .loadFlag = 1, .soundEnd = 0};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppSclMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawShape, ppp::pppKeShpTail);
constexpr uint16_t kLifetimes[] = {30, 50};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 1}}));

// Two slots per target the battle context holds.
constexpr int kTargets = kMaxTargets;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppSlot Slots[2 * kTargets] = {};
constinit SoundCueRecord Cues[kTargets] = {};

void Spell0115OnLoaded() {
  OnLoadedBindPrograms(Work);
  for (int i = 0; i < Battle.targetCount && i < kTargets; ++i) {
    void* actor = BattleContextActorObject(i);
    Vec4 base;
    ActorPlace(actor, &base);
    const float y0 = base.y;
    Host::ActorGetPointPosition(actor, kPointLaunch, &base);
    base.w = 1.0f;

    PppInstance* a = StrikeCreate(&Slots[2 * i].instance, 0.025f, 1, 15 * i, 0, nullptr);
    a->scale.y *= 2.0f;
    InstancePlace(a, Vec4{base.x, y0 - 90.0f, base.z, 1.0f});
    InstanceCues(a, &Cues[i], kPlacedSoundCues);

    PppInstance* b = StrikeCreate(&Slots[2 * i + 1].instance, 0.025f, 0, 15 * i + 22, 0, &HitEventTarget);
    InstancePlace(b, Vec4{base.x, y0 - 6.0f, base.z, 1.0f});
    b->userWord = BattleContextActorIndex(i);
  }
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0115OnLoaded);
