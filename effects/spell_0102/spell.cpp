// Effect 0102: two programs at one point, the first target's launch point
// (large kinds) or the targets' centre at the first target's height less 40;
// the first hits all targets 30 frames in and carries the sounds, chosen by
// the caster's kind; the scene is brightened until 80 frames after the start.
// Its start loads the sound bank of item 6.2.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 102, .start = OnLoadedStart::Own, .loadFlag = 1, .soundEnd = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {100, 100};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 3}}));

constexpr int32_t kHitFrame = 30;
constexpr int32_t kLaunchKinds[] = {4232, 4233, 4236, -1};
constexpr int32_t kCasterKinds[] = {4213, 4255, -1};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit SoundCueRecord Cues = {};
constinit SceneTint Tint = {};

constexpr SoundCueItem kKindCues[] = {{kCuePlayTracked, 2, 0, 256}, {kCuePlayAt, 1, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kOtherCues[] = {{kCuePlayTracked, 2, 0, 256}, {kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

// The standard start with its sound bank taken from item 6.2.
int Spell0102Start(EffectHandle handle) {
  StandardStart(handle);
  Host::SoundBankLoad(Host::ResourceGetItem(&Package, 6, 2), 0, 1);
  return 0;
}

void Spell0102OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 p;
  BattleTargetsCentre(&p);
  // Without a target there is nothing to strike; the brightening still plays.
  if (void* target = BattleContextActorObject(0)) {
    const int32_t kind = Host::CharacterGetKind(BattleContextActorIndex(0));
    if (ListContains(kLaunchKinds, kind))
      ActorPoint(target, 17, &p);
    else
      p.y = Host::ActorGetHeightY(target) - 40.0f;
    const bool kind_cues = ListContains(kCasterKinds, Host::CharacterGetKind(Battle.caster)) != 0;
    StrikeCreate(&InstanceA, 0.27f, 0, 0, kHitFrame, &HitEventAll);
    InstancePlace(&InstanceA, p);
    InstanceCues(&InstanceA, &Cues, kind_cues ? kKindCues : kOtherCues);
    StrikeCreate(&InstanceB, 0.27f, 1, 0, 0, nullptr);
    InstancePlace(&InstanceB, p);
  }
  SceneTintStart(&Tint, 8, 1.5f, 16, 80);
  Host::SceneFlagsSet(4);
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT_OWN_START(kForms, Work, Spell0102OnLoaded, &Spell0102Start);
