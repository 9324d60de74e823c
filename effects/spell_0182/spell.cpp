// Effect 0182: one program 20 frames in that strikes all targets, placed at
// the caster's height less 6 over the targets' centre, turned from the
// caster toward that centre and moved 45 along it, with two held sounds,
// while the caster plays one motion.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 182, .start = OnLoadedStart::C, .soundEnd = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {45};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 2}}));

constexpr CommandItem kCasterItems[] = {{106, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kCues[] = {{kCuePlayTracked, 1, 0, 256}, {kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance Instance = {};
constinit SoundCueRecord Cues = {};

void Spell0182InstanceInit(PppInstance* p, PppInstanceRoutine timed) { PppInstanceInitForm(p, 20, 0, timed); }

void Spell0182OnLoaded() {
  OnLoadedBindPrograms(Work);
  void* caster = Battle.casterObject;
  Vec4 c;
  ActorPlace(caster, &c);
  PppInstance* a = PppInstanceCreateCustom(&Instance, 0.12f, &Spell0182InstanceInit, &HitEventAll);
  // First at the first target's middle, then over the targets' centre.
  if (void* target = BattleContextActorObject(0)) {
    Vec4 p;
    ActorMiddle(target, &p);
    InstancePlace(a, p);
  }
  BattleTargetsCentre(&a->translation);
  InstanceCues(a, &Cues, kCues);
  a->angles.y = DirectionFacing(a->translation.x - c.x, a->translation.z - c.z);
  a->translation.y = Host::ActorGetHeightY(caster) - 6.0f;
  a->offset.z = 45.0f;
  a->scale.z *= 0.7f;
  CommandListBind(kCasterItems);
  TaskStart(&EndWatchCommandList, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0182OnLoaded);
