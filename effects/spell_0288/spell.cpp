// Effect 0288: one motion on the first target and one on the caster through
// two lists of the effect's own, a fixed sound sequence at the caster, two
// programs at the first target after countdowns of 410 and 440 calls, the
// screen shaken for 16 calls after that; once the lists, the sounds and the
// programs are all done, three parts of the first target are shown again.
// The end does not wait for the countdowns: lists and sounds that end first
// end the effect before its programs start.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 288, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {60, 45};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 2}}));

constexpr int32_t kCountdownA = 410;
constexpr int32_t kCountdownB = 440;
constexpr int32_t kShakeCalls = 16;
constexpr float kShakeAmplitude = 2.0f;
constexpr int32_t kShownParts = 3;

constexpr CommandItem kTargetItems[] = {{192, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr CommandItem kCasterItems[] = {{176, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kCues[] = {
    {kCuePlay, 0, 64, 256}, {kCueWait, 240, 0, 0}, {kCuePlay, 1, 64, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit CommandListState TargetList = {};
constinit CommandListState CasterList = {};
constinit SoundCueRecord Cues = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit int32_t CountdownA = 0;
constinit int32_t CountdownB = 0;
constinit int32_t ShakeCounter = 0;
constinit float ShakeAmplitude = 0.0f;

// 1 on the call that brings the countdown to 0.
int CountDown(int32_t* counter) {
  if (*counter <= 0) return 0;
  *counter -= 1;
  return *counter == 0 ? 1 : 0;
}

void Spell0288MainTask(TaskNode* node) {
  void* target = BattleContextActorObject(0);
  if (CountDown(&CountdownA) == 1 && target != nullptr) {
    Vec4 p;
    ActorPlace(target, &p);
    PppInstanceCreate(&InstanceA, 0.8f, 0, 0);
    InstancePlace(&InstanceA, Vec4{p.x, p.y - 65.0f, p.z, 1.0f});
  }
  if (CountDown(&CountdownB) == 1 && target != nullptr) {
    Vec4 p;
    ActorPlace(target, &p);
    PppInstanceCreate(&InstanceB, 0.8f, 1, 0);
    InstancePlace(&InstanceB, Vec4{p.x, Host::ActorGetHeightY(target) - 10.0f, p.z, 1.0f});
  }
  if (ShakeCounter <= 0 && ShakeCounter > -kShakeCalls) {
    ShakeAmplitude = ShakeCounter % 2 != 0 ? -kShakeAmplitude : kShakeAmplitude;
    Host::ScreenShakeSet(ShakeAmplitude, 0.0f);
  }
  ShakeCounter -= 1;

  const int ppp = PppUpdateAll();
  CommandListStep(&TargetList);
  CommandListStep(&CasterList);
  ActorPlace(Battle.casterObject, &Cues.position);
  const int sounds = SoundCueListStep(&Cues);
  if (ppp == 1 && sounds == 1 && TargetList.ended == 1 && CasterList.ended == 1) {
    if (target != nullptr)
      for (int32_t part = 0; part < kShownParts; ++part) Host::ActorSetPartVisible(target, part, 1);
    Host::ScreenShakeSet(0.0f, 0.0f);
    OnLoadedCountdown(node);
  }
}

void Spell0288OnLoaded() {
  OnLoadedBindPrograms(Work);
  Cues.position = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  SoundCueListInit(&Cues, kCues);
  CommandListStartActor(0, &TargetList, kTargetItems);
  // Without a target its list has nothing to drive.
  if (Battle.targetCount == 0) TargetList.ended = 1;
  CommandListStartActor(kCasterPosition, &CasterList, kCasterItems);
  CountdownA = kCountdownA;
  CountdownB = kCountdownB;
  ShakeCounter = kCountdownB;
  ShakeAmplitude = 0.0f;
  TaskStart(&Spell0288MainTask, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0288OnLoaded);
