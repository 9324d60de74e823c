// Effect 0551: a large program high above the caster that strikes all
// targets 130 frames after it starts (frame 201), and a second one that
// follows bone 153 of the caster every frame, while the caster plays two
// motions 50 frames apart.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 551, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {160, 120};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 2}}));

constexpr CommandItem kCasterItems[] = {{178, kCmdWaitMotion}, {179, 50}, {180, kCmdWaitMotion},
                                        {kCmdNoMotion, kCmdEndState0}};

constexpr int32_t kFollowedBone = 153;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit SoundCueRecord CuesA = {};
constinit SoundCueRecord CuesB = {};

void Spell0551OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 c;
  const float f = CasterPlace(&c);
  PppInstanceCreateForm(&InstanceA, 1.5f, 0, 70, 130, &HitEventAll);
  InstancePlace(&InstanceA, Vec4{c.x, c.y + 200.0f, c.z, 1.0f}, f);
  InstanceA.offset = Vec4{-400.0f, 0.0f, 200.0f, 1.0f};
  InstanceCues(&InstanceA, &CuesA, kHeldSoundCues[0]);
  PppInstanceCreate(&InstanceB, 2.0f, 1, 0);
  InstanceB.angles.y = f;
  InstanceB.updateCallback = &InstanceFollowCasterBoneOf<kFollowedBone>;
  InstanceCues(&InstanceB, &CuesB, kHeldSoundCues[1]);
  CommandListBind(kCasterItems);
  TaskStart(&EndWatchCommandList, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0551OnLoaded);
