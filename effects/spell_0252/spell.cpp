// Effect 0252: one program in front of the caster 30 frames in, whose first
// step fades the caster out over 40 frames and hides it; the caster plays
// two motions and is left in state 1, and at the end its effect flag is
// cleared.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 252, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {50};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 1}}));

constexpr int32_t kFadeFrames = 40;

constexpr CommandItem kCasterItems[] = {{74, kCmdWaitMotion}, {75, kCmdEndState1}};
constexpr SoundCueItem kCues[] = {{kCuePlayAt, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance Instance = {};
constinit SoundCueRecord Cues = {};

void Spell0252InstanceInit(PppInstance* p, PppInstanceRoutine timed) { PppInstanceInitForm(p, 30, 0, timed); }

void Spell0252FadeOut(PppInstance*) {
  if (Battle.altActorMode != 0 || Battle.caster >= 32)
    Host::ActorFadeTo(Battle.casterObject, 0.0f, kFadeFrames);
  else
    Host::CharacterFade(Battle.caster, 0.0f, kFadeFrames);
  Host::ActorHide(Battle.casterObject);
}

void Spell0252EndWatch(TaskNode* node) {
  if (OnLoadedListAndProgramsDone() != 1) return;
  Host::CharacterSetEffectFlag(Battle.caster, 0);
  OnLoadedCountdown(node);
}

void Spell0252OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 c;
  const float f = CasterPlace(&c);
  PppInstance* a = PppInstanceCreateCustom(&Instance, 0.25f, &Spell0252InstanceInit, &Spell0252FadeOut);
  InstancePlace(a, c, f);
  a->offset.z = -5.0f;
  InstanceCues(a, &Cues, kCues);
  CommandListBind(kCasterItems);
  TaskStart(&Spell0252EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0252OnLoaded);
