// Effect 0318: played on the fixed character 20 (no targets) in the
// alternate actor mode: a program at the caster that fades the caster out
// and hides it when it starts (152 frames after set-up), a program at its
// chest, a held sound that follows the caster, and a two-motion list; at the
// end the caster stays hidden.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 318, .start = OnLoadedStart::B, .loadFlag = 0, .soundEnd = 0};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {40, 150};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 1}}));

constexpr int32_t kCaster = 20;
constexpr int32_t kPointChest = 6;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};

constexpr SoundCueItem kFollowCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr CommandItem kCasterList[] = {{0x106E101A, kCmdWaitMotion}, {0x106E101B, kCmdEndState1}};

void Spell0318FadeOut(PppInstance*) {
  void* caster = Battle.casterObject;
  if (Battle.altActorMode != 0)
    Host::ActorFadeTo(caster, 0.0f, 20);
  else
    Host::CharacterFade(Battle.caster, 0.0f, 20);
  Host::ActorHide(caster);
}

void Spell0318EndWatch(TaskNode* node) {
  if (OnLoadedListAndProgramsDone() == 0) return;
  if (Battle.altActorMode != 0 || Battle.caster >= 32)
    Host::ActorSetHidden(Battle.casterObject, 1);
  else
    Host::CharacterSetVisible(Battle.caster, 0);
  OnLoadedCountdown(node);
}

void Spell0318OnLoaded() {
  Vec4 p;
  void* caster = OnLoadedFixedCast(Work, kCaster, kNoFixedTarget, &p);

  StrikeCreate(&InstanceA, 1.5f, 0, 152, 0, &Spell0318FadeOut);
  InstancePlace(&InstanceA, p);
  StrikeCreate(&InstanceB, 0.3f, 1, 0, 0, nullptr);
  Vec4 chest = p;
  Host::ActorGetPointPosition(caster, kPointChest, &chest);
  InstancePlace(&InstanceB, Vec4{p.x, chest.y - 5.0f, p.z, 1.0f});

  Follow.targetPosition = kCasterPosition;
  FollowTaskStart(kFollowCues);
  CommandListBind(kCasterList);
  TaskStart(&Spell0318EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0318OnLoaded);
