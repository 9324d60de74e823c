// Effect 0652: a program at the caster that, after the caster's own delay,
// flies back on an arc from one of the caster's bones to the goal over the
// targets (the first target of kind 4198, else their centre) and is
// released there; a second program at the goal 20 frames after the arc
// begins hits all targets. The delay and the bone are the caster's, by its
// id; the caster plays one motion.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 652, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {60, 40};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 2}}));

// By caster id 0 to 6; any other caster takes row 0.
constexpr int32_t kDelays[] = {28, 25, 30, 23, 26, 32, 25};
constexpr int32_t kBones[] = {43, 17, 81, 55, 77, 89, 47};
constexpr int kCasterRows = sizeof kDelays / sizeof kDelays[0];
constexpr int32_t kGoalKind = 4198;

constexpr CommandItem kCasterItems[] = {{139, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};

// The arc of the caster's list state.
struct ArcState {
  Vec4 goal;
  Vec4 bone;
  float t;
  int32_t wait;
  int32_t row;
};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit SoundCueRecord CuesA = {};
constinit SoundCueRecord CuesB = {};
constinit ArcState Arc = {};

void Spell0652ArcTask(TaskNode* node) {
  if (Arc.wait > 0) {
    Arc.wait -= 1;
    if (Arc.wait != 0) return;
    Host::ActorGetBonePosition(Battle.casterObject, kBones[Arc.row], nullptr, &Arc.bone);
    Arc.bone.w = 1.0f;
  }
  if (ArcFlightStep(&InstanceA, &Arc.goal, &Arc.bone, &Arc.t) != 0) {
    PppInstanceDrop(&EffectPppManager, &InstanceA);
    TaskFree(node);
  }
}

// The goal: where the first target of the goal kind stands, else the
// targets' centre.
void GoalPlace(Vec4* out) {
  for (int i = 0; i < Battle.targetCount && i < kMaxTargets; ++i) {
    if (Host::CharacterGetKind(BattleContextActorIndex(i)) == kGoalKind) {
      ActorPlace(BattleContextActorObject(i), out);
      return;
    }
  }
  BattleTargetsCentre(out);
}

void Spell0652OnLoaded() {
  OnLoadedBindPrograms(Work);
  const int32_t id = Battle.caster;
  Arc.row = id >= 0 && id < kCasterRows ? id : 0;
  const int32_t delay = kDelays[Arc.row];
  Vec4 c;
  const float f = CasterPlace(&c);
  PppInstanceCreate(&InstanceA, 0.12f, 0, delay - 1);
  InstancePlace(&InstanceA, c, f);
  InstanceCues(&InstanceA, &CuesA, kHeldSoundCues[1]);
  CommandListBind(kCasterItems);
  // Without a target there is no goal: A plays where it stands.
  void* first = BattleContextActorObject(0);
  if (first != nullptr) {
    Vec4 p;
    GoalPlace(&p);
    PppInstanceCreateForm(&InstanceB, 0.9f, 1, delay + 19, 0, &HitEventAll);
    InstancePlace(&InstanceB, Vec4{p.x, Host::ActorGetHeightY(first) - 2.0f, p.z, 1.0f}, f);
    InstanceCues(&InstanceB, &CuesB, kHeldSoundCues[0]);
    Arc.goal = Vec4{p.x, InstanceB.translation.y, p.z, 1.0f};
    Arc.t = 0.0f;
    Arc.wait = delay;
    TaskStart(&Spell0652ArcTask, 0, 0);
  }
  TaskStart(&EndWatchCommandList, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0652OnLoaded);
