// Effect 0274: a program snapped once to a bone of the caster 22 frames in,
// a second one at the first target 38 frames in that strikes all targets,
// a grey flash fading out over 16 frames from frame 23, and a three-motion
// caster list.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 274, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppSclMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {40, 40};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 2}}));

constexpr int32_t kSnapBone = 14;
constexpr Vec4 kSnapOffset = {300.0f, 400.0f, 0.0f, 1.0f};

constexpr CommandItem kCasterItems[] = {{186, kCmdWaitMotion}, {187, 1}, {188, kCmdWaitMotion},
                                        {kCmdNoMotion, kCmdEndState0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit SoundCueRecord CuesA = {};
constinit SoundCueRecord CuesB = {};
constinit RgbaFadeRecord Flash = {};

TaskNode* Spell0274FlashStart(RgbaFadeRecord* record) { return RgbaFadeStart(record, 16); }

// On the instance's first step only: later moves of the bone leave it where
// it is.
void Spell0274BoneSnap(PppInstance* p) {
  Host::ActorGetBonePosition(Battle.casterObject, kSnapBone, &kSnapOffset, &InstanceA.translation);
  InstanceA.translation.w = 1.0f;
  p->updateCallback = nullptr;
}

void Spell0274OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 c;
  const float f = CasterPlace(&c);
  PppInstanceCreate(&InstanceA, 0.2f, 1, 22);
  InstancePlace(&InstanceA, c, f);
  InstanceA.updateCallback = &Spell0274BoneSnap;
  InstanceCues(&InstanceA, &CuesA, kHeldSoundCues[0]);

  // Without a target there is nothing to strike.
  if (void* target = BattleContextActorObject(0)) {
    Vec4 p;
    ActorMiddle(target, &p);
    PppInstanceCreateForm(&InstanceB, 0.2f, 0, 38, 0, &HitEventAll);
    InstancePlace(&InstanceB, p, WrapAngleOnce(f + kPi));
    InstanceCues(&InstanceB, &CuesB, kHeldSoundCues[1]);
  }

  Flash = RgbaFadeRecord{{128, 128, 128, 128}, {128, 128, 128, 0}, 22, 0, 0, 0, 72, {}};
  Spell0274FlashStart(&Flash);
  CommandListBind(kCasterItems);
  TaskStart(&EndWatchCommandList, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0274OnLoaded);
