// Effect 0381: played on the fixed characters 20 (caster) and 21 (target) in
// the alternate actor mode: a program at the caster's chest and one above
// its head, which fades both characters out and hides the caster 110 frames
// into its run; a red-tinted dimming until 280 frames after the start, a
// sound, and a two-motion list for each character.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 381, .start = OnLoadedStart::B, .loadFlag = 0, .soundEnd = 0};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {100, 200};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 1}}));

constexpr int32_t kCaster = 20;
constexpr uint8_t kTarget = 21;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit SceneTint Tint = {};
constinit CommandListState CasterList = {};
constinit CommandListState TargetList = {};

constexpr CommandItem kCasterItems[] = {{0x107E101A, kCmdWaitMotion}, {0x107E101B, kCmdEndState0}};
constexpr CommandItem kTargetItems[] = {{0x107F101A, kCmdWaitMotion}, {0x107F101B, kCmdEnd}};

void FadeOut(int32_t position) {
  if (Battle.altActorMode != 0)
    Host::ActorFadeTo(BattleContextActorObject(position), 0.0f, 45);
  else
    Host::CharacterFade(BattleContextActorIndex(position), 0.0f, 45);
}

void Spell0381FadeOut(PppInstance*) {
  FadeOut(kCasterPosition);
  FadeOut(0);
  Host::ActorHide(Battle.casterObject);
}

void Spell0381EndWatch(TaskNode* node) {
  const int caster = CommandListStep(&CasterList);
  const int target = CommandListStep(&TargetList);
  const int ppp = PppUpdateAll();
  if (caster == 1 && target == 1 && ppp == 1) OnLoadedCountdown(node);
}

void Spell0381OnLoaded() {
  Vec4 p;
  void* caster = OnLoadedFixedCast(Work, kCaster, kTarget, &p);
  const float facing = InstanceFacing(caster);

  StrikeCreate(&InstanceA, 0.35f, 1, 120, 110, &Spell0381FadeOut);
  InstancePlace(&InstanceA, Vec4{p.x, Host::ActorGetHeightY(caster) - 10.0f, p.z, 1.0f}, facing);
  StrikeCreate(&InstanceB, 0.15f, 0, 0, 0, nullptr);
  InstancePlace(&InstanceB, Vec4{p.x, p.y - 1.0f, p.z, 1.0f}, facing);

  SceneTintStart(&Tint, 90, 0.5f, 32, 280, 0, 0.75f);
  Host::SceneFlagsSet(4);
  Host::SoundPlay(Host::ResourceGetItem(&Package, 6, 0), 64, 256);
  CommandListStartActor(kCasterPosition, &CasterList, kCasterItems);
  CommandListStartActor(0, &TargetList, kTargetItems);
  TaskStart(&Spell0381EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0381OnLoaded);
