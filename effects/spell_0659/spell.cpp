// Effect 0659: six strikes at every target, each at its middle shaken by a
// few units, the first 92 frames in against a near target (within 100
// units) or 84 against a far one, then 8 to 11 frames apart, each hitting
// its target; a held sound at the caster, which plays three motions; one
// more hit on all targets once no strike is left.
#include <stdlib.h>

#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 659, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {24};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 2}}));

constexpr int kStrikesPerTarget = 6;
constexpr float kNear = 100.0f;
constexpr int32_t kNearDelay = 92;
constexpr int32_t kFarDelay = 84;
constexpr float kShake = 5.0f;
constexpr float kTilt = 0.349066f;  // 20 degrees

constexpr CommandItem kCasterItems[] = {{200, kCmdWaitMotion}, {201, kCmdWaitMotion}, {202, kCmdWaitMotion},
                                        {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kStrikeCues[] = {{kCuePlayAt, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
// Six strikes for each of the 32 targets the host may name.
constinit PppSlot Slots[kStrikesPerTarget * kMaxTargets] = {};
constinit SoundCueRecord Cues[kStrikesPerTarget * kMaxTargets] = {};
constinit int32_t HitSent = 0;

void Spell0659EndWatch(TaskNode* node) {
  const int ppp = PppUpdateAll();
  const int list = CommandListStepGlobal();
  if (ppp != 1) return;
  if (HitSent == 0) {
    HitSent = 1;
    Host::BattleHit(Battle.caster, -5, 2);
  }
  if (list == 1) OnLoadedCountdown(node);
}

void Spell0659OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 c;
  CasterPlace(&c);
  const int n = Battle.targetCount < kMaxTargets ? Battle.targetCount : kMaxTargets;
  for (int i = 0; i < n; ++i) {
    void* target = BattleContextActorObject(i);
    Vec4 t;
    ActorPlace(target, &t);
    const float dx = t.x - c.x, dz = t.z - c.z;
    int32_t d = FSqrt(dx * dx + dz * dz) <= kNear ? kNearDelay : kFarDelay;
    for (int k = 0; k < kStrikesPerTarget; ++k) {
      const int s = kStrikesPerTarget * i + k;
      PppInstance* p = PppInstanceCreateForm(&Slots[s].instance, 0.3f, 0, d, 0, &HitEventTargetMode8);
      Vec4 b;
      ActorMiddle(target, &b);
      b.x += Host::RandomFloatScaled(kShake);
      b.y += Host::RandomFloatScaled(kShake);
      b.z += Host::RandomFloatScaled(kShake);
      InstancePlace(p, b);
      p->angles.x = kTilt;
      p->userWord = BattleContextActorIndex(i);
      InstanceCues(p, &Cues[s], kStrikeCues);
      d += 8 + rand() % 4;
    }
  }
  FollowTaskStart(kHeldSoundCues[0]);
  Follow.targetPosition = kCasterPosition;
  CommandListBind(kCasterItems);
  HitSent = 0;
  TaskStart(&Spell0659EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0659OnLoaded);
