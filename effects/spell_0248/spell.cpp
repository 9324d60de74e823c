// Effect 0248: three programs at the caster 10, 40 and 55 frames in and a
// fourth at 95, a held and a placed sound that follow the caster, and a
// caster list that waits 95 frames and then plays one motion.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 248, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {30, 40};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 2}}));

constexpr int32_t kDelays[] = {10, 40, 55};
constexpr int kBursts = sizeof kDelays / sizeof kDelays[0];

constexpr CommandItem kCasterItems[] = {{176, 95}, {177, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kFollowCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCuePlayAt, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance Bursts[kBursts] = {};
constinit PppInstance InstanceB = {};
constinit FollowRecord FollowCues = {};

void Spell0248OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 c;
  const float f = CasterPlace(&c);
  for (int i = 0; i < kBursts; ++i) {
    PppInstanceCreate(&Bursts[i], 0.4f, 0, kDelays[i]);
    InstancePlace(&Bursts[i], c, f);
  }
  PppInstanceCreate(&InstanceB, 0.5f, 1, 95);
  InstancePlace(&InstanceB, c, f);
  FollowTaskStartRecord(&FollowCues, kFollowCues);
  FollowCues.targetPosition = kCasterPosition;
  CommandListBind(kCasterItems);
  TaskStart(&EndWatchCommandList, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0248OnLoaded);
