// Effect 0474: the caster plays one motion picked by its table index while a
// program starts in front of it and a second one, 60 frames later, strikes
// all targets from the first target's middle; the scene dims to half at once
// and comes back after 80 frames, and against a first target of id 8 to 17 a
// white flash fades out over 40 frames from frame 61.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 474, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {50, 40};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 2}}));

constexpr int32_t kHitDelay = 60;
constexpr uint8_t kFlashBlend = 72;

// One caster list per table index.
constexpr CommandItem kList0[] = {{178, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr CommandItem kList1[] = {{186, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr CommandItem kList2[] = {{194, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr CommandItem kList3[] = {{202, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr const CommandItem* kCasterLists[] = {kList0, kList1, kList2, kList3};
constexpr int kCasterListCount = sizeof kCasterLists / sizeof kCasterLists[0];

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit SoundCueRecord CuesA = {};
constinit SoundCueRecord CuesB = {};
constinit RgbaFadeRecord Flash = {};
constinit SceneTint Tint = {};

TaskNode* Spell0474FlashStart(RgbaFadeRecord* record) { return RgbaFadeStart(record, 40); }

// The host's table index picks the list; an index the table does not hold
// takes the first list.
const CommandItem* CasterListOf(int32_t index) {
  return index >= 0 && index < kCasterListCount ? kCasterLists[index] : kCasterLists[0];
}

void Spell0474EndWatch(TaskNode* node) {
  if (OnLoadedListAndProgramsDone() == 1 && SceneTintDone(&Tint)) OnLoadedCountdown(node);
}

void Spell0474OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 c;
  const float f = CasterPlace(&c);
  PppInstanceCreate(&InstanceA, 0.8f, 0, 0);
  InstancePlace(&InstanceA, Vec4{c.x, c.y - 20.0f, c.z, 1.0f}, f);
  InstanceA.offset.z = -150.0f;
  InstanceCues(&InstanceA, &CuesA, kHeldSoundCues[1]);

  // Without a target there is nothing to strike.
  if (void* target = BattleContextActorObject(0)) {
    const int id = BattleContextActorIndex(0);
    if (id >= 8 && id <= 17) {
      Flash = RgbaFadeRecord{{255, 255, 255, 128}, {255, 255, 255, 0}, kHitDelay, 0, 0, 0, kFlashBlend, {}};
      Spell0474FlashStart(&Flash);
    }
    Vec4 p;
    ActorMiddle(target, &p);
    PppInstanceCreateForm(&InstanceB, 0.12f, 1, kHitDelay, 0, &HitEventAll);
    InstancePlace(&InstanceB, p, InstanceFacing(target));
    InstanceCues(&InstanceB, &CuesB, kHeldSoundCues[0]);
  }

  SceneTintStart(&Tint, 30, 0.5f, 30, 80);
  Host::SceneFlagsSet(4);
  CommandListBind(CasterListOf(Host::CharacterGetTableIndex(Battle.caster)));
  TaskStart(&Spell0474EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0474OnLoaded);
