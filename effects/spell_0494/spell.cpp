// Effect 0494: one strike per hit the host reports, 15 frames apart, in a
// random order weighted by each target's hits: a program at the target's
// launch point, each of its own size, that hits its target 18 frames in
// with a placed sound; the caster waits until the last strike has started
// and then plays one motion.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 494, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {40};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 1}}));

// Strikes: as many as the weighted order can hold (every hit gets its strike).
constexpr int kStrikes = 256;
constexpr int32_t kSpacing = 15;
constexpr int32_t kHitFrame = 18;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit uint8_t Order[kStrikes] = {};
constinit PppSlot Slots[kStrikes] = {};
constinit SoundCueRecord Cues[kStrikes] = {};
// The caster waits (the first item's type, written at set-up), then plays
// motion 106.
constinit CommandItem CasterItems[] = {{kCmdNoMotion, 0}, {106, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};

void Spell0494OnLoaded() {
  OnLoadedBindPrograms(Work);
  const int strikes = TargetOrderShuffleInto(Order, kStrikes);
  for (int k = 0; k < strikes; ++k) {
    const float scale = (Host::RandomFloatUpTo(0.2f) + 1.0f) * 0.2f;
    PppInstance* p = StrikeCreate(&Slots[k].instance, scale, 0, kSpacing * k, kHitFrame, &HitEventTarget);
    Vec4 base;
    ActorPoint(BattleContextActorObject(Order[k]), kPointLaunch, &base);
    InstancePlace(p, base);
    p->userWord = BattleContextActorIndex(Order[k]);
    InstanceCues(p, &Cues[k], kPlacedSoundCues);
  }
  const int32_t wait = kSpacing * (strikes - 1);
  CasterItems[0].type = wait;
  CommandListBind(wait > 0 ? &CasterItems[0] : &CasterItems[1]);
  TaskStart(&EndWatchCommandList, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0494OnLoaded);
