// Effect 0276: a program that rides on bone 119 of the caster, one at every
// target 46 frames in that hits all targets, turned toward the caster, and
// a colour ramp of the effect's own drawn from frame 23 for 88 frames; the
// caster plays two motions 68 frames apart.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 276, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {40, 100};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 1}}));

constexpr int32_t kFollowedBone = 119;
constexpr int32_t kRampDelay = 22;

constexpr CommandItem kCasterItems[] = {{178, kCmdWaitMotion}, {179, 68}, {180, kCmdWaitMotion},
                                        {kCmdNoMotion, kCmdEndState0}};

struct ColorRamp {
  int32_t delay;
  int32_t stage;
  int32_t counter;
};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit SoundCueRecord CuesA = {};
// One for each of the 32 targets the host may name.
constinit PppInstance Strikes[kMaxTargets] = {};
constinit ColorRamp Ramp = {};
constinit int32_t Done = 0;

// Three stages of integer ramps from (128, 125, 2) to (128, 64, 64) over
// 24 frames, to (80, 70, 64) over 32 and to (128, 128, 0) over 32, drawn
// under the lock; then the done flag.
void Spell0276ColorRamp(TaskNode*) {
  if (Ramp.delay > 0) {
    Ramp.delay -= 1;
    return;
  }
  int32_t r = 0, g = 0, b = 0;
  const int32_t n = Ramp.counter - 1;
  switch (Ramp.stage) {
    case 0:
      Ramp.counter = n;
      r = 128;
      g = (n + 24) * 64 / 24;
      b = (24 - n) * 64 / 24;
      if (n == 0) Ramp = {0, 1, 32};
      break;
    case 1:
      Ramp.counter = n;
      r = (48 * n + 2560) / 32;
      g = (2240 - 6 * n) / 32;
      b = 64;
      if (n == 0) Ramp = {0, 2, 32};
      break;
    case 2:
      Ramp.counter = n;
      r = (4096 - 48 * n) / 32;
      g = (4096 - 58 * n) / 32;
      b = 64 * n / 32;
      if (n == 0) Ramp.stage = 3;
      break;
    default:
      Done = 1;
      return;
  }
  HostLock lock;
  Host::DrawPrimitiveRaw(12, 2, 64, r & 0xff, g & 0xff, 128, b & 0xff);
}

void Spell0276EndWatch(TaskNode* node) {
  if (OnLoadedListAndProgramsDone() == 1 && Done == 1) OnLoadedCountdown(node);
}

void Spell0276OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 c;
  const float f = CasterPlace(&c);
  PppInstanceCreate(&InstanceA, 0.15f, 1, kRampDelay);
  InstancePlace(&InstanceA, c, f);
  InstanceA.updateCallback = &InstanceFollowCasterBoneOf<kFollowedBone>;
  InstanceCues(&InstanceA, &CuesA, kHeldSoundCues[0]);
  const int n = Battle.targetCount < kMaxTargets ? Battle.targetCount : kMaxTargets;
  for (int i = 0; i < n; ++i) {
    Vec4 p;
    ActorMiddle(BattleContextActorObject(i), &p);
    PppInstanceCreateForm(&Strikes[i], 0.1f, 0, 46, 0, &HitEventAll);
    InstancePlace(&Strikes[i], p,
                  DirectionFacing(InstanceA.translation.x - p.x, InstanceA.translation.z - p.z));
  }
  Ramp = {kRampDelay, 0, 24};
  Done = 0;
  CommandListBind(kCasterItems);
  TaskStart(&Spell0276ColorRamp, 0, 0);
  TaskStart(&Spell0276EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0276OnLoaded);
