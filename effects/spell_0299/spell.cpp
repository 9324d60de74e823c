// Effect 0299: a program at the caster and one at every target, each
// target's hitting its target when it starts, later the further the target
// stands from the caster; the scene dims to a yellowish tint and the effect
// level rises while it plays. The caster plays three motions.
//
// Frames counted from the set-up: the caster's program from 28, target i's
// from trunc(0.8 d) + 1 (d its distance on the ground), the colour and the
// level back on 126 and 127.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/fades.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 299, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {30, 60};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 1}, {3, 2}, {6, 3}}));

constexpr float kDelayPerUnit = 0.8f;
constexpr int32_t kLevel = 80;
constexpr int32_t kBackDelay = 110;

constexpr CommandItem kCasterItems[] = {{186, kCmdWaitMotion}, {187, 60}, {188, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kCasterCues[] = {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kTargetCues[] = {{kCuePlayAt, 2, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kFollowCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance Caster = {};
constinit SoundCueRecord CasterCues = {};
// One slot per target the host can name.
constinit PppSlot Slots[kMaxTargets] = {};
constinit SoundCueRecord SlotCues[kMaxTargets] = {};
constinit SceneTint Tint = {};
constinit ValueFadeRecord LevelUp = {};
constinit ValueFadeRecord LevelBack = {};

void Spell0299OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 c;
  ActorPlace(Battle.casterObject, &c);
  c.y = Host::ActorGetHeightY(Battle.casterObject) - 8.0f;
  StrikeCreate(&Caster, 0.75f, 1, 27, 0, nullptr);
  InstancePlace(&Caster, c, InstanceFacing(Battle.casterObject));
  InstanceCues(&Caster, &CasterCues, kCasterCues);

  const int count = Battle.targetCount < kMaxTargets ? Battle.targetCount : kMaxTargets;
  for (int k = 0; k < count; ++k) {
    void* actor = BattleContextActorObject(k);
    Vec4 t;
    ActorPlace(actor, &t);
    const float dx = c.x - t.x, dz = c.z - t.z;
    const float facing = DirectionFacing(dx, dz);
    const int32_t delay = static_cast<int32_t>(FSqrt(dx * dx + dz * dz) * kDelayPerUnit);
    PppInstance* p = StrikeCreate(&Slots[k].instance, 0.2f, 0, delay, 0, &HitEventTarget);
    Vec4 at;
    ActorMiddle(actor, &at);
    InstancePlace(p, at, facing);
    p->userWord = BattleContextActorIndex(k);
    InstanceCues(p, &SlotCues[k], kTargetCues);
  }

  SceneTintStart(&Tint, 30, 0.65f, 16, kBackDelay, 2, 0.5f);
  Host::SceneFlagsSet(4);
  ValueFadeStart(&LevelUp, 0, kLevel, 0, 30);
  ValueFadeStart(&LevelBack, kLevel, 0, kBackDelay, 16);
  Follow.targetPosition = kCasterPosition;
  FollowTaskStart(kFollowCues);
  CommandListBind(kCasterItems);
  TaskStart(&EndWatchCommandList, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0299OnLoaded);
