// The single strike at the first target that effects 0032 and 0050 play.
#include "effects/families/on_loaded/on_loaded.h"

namespace {
constexpr int32_t kStrikeHitFrame = 20;
constexpr float kStrikeScale = 0.06f;

constinit PppInstance Strike = {};
constinit SoundCueRecord StrikeCues = {};
}  // namespace

constinit OnLoadedWork<kPppWorkSize> FirstTargetStrikeWork = {};

void FirstTargetStrikeOnLoaded() {
  OnLoadedBindPrograms(FirstTargetStrikeWork);
  // Without a target there is nowhere to strike: the effect just ends.
  if (void* target = BattleContextActorObject(0)) {
    PppInstanceCreateForm(&Strike, kStrikeScale, 0, 0, kStrikeHitFrame, &HitEventAll);
    Vec4 base;
    ActorPoint(target, kPointLaunch, &base);
    InstancePlace(&Strike, base);
    InstanceCues(&Strike, &StrikeCues, kHeldSoundCues[0]);
  }
  TaskStart(&EndWatchPpp, 0, 0);
}
