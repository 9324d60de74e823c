// Effect 0092: one strike on the first target, the single-target form of
// effect 0680: a program at the target's launch point that hits all targets
// 18 frames in, with a shape program above the target 20 frames later (or,
// on a large target, one shape program that does both), two held sounds,
// and the scene tinted blue-grey until 70 frames after the start.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 92, .start = OnLoadedStart::C, .loadFlag = 1, .soundEnd = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppKeZCrctShp, ppp::pppDrawShape,
                                        ppp::pppDrawHook, ppp::pppDrawShapeX);
constexpr uint16_t kLifetimes[] = {40, 45, 45};
ON_LOADED_RESOURCES(kPrograms, 3, kLifetimes, PackageCounts({{2, 2}, {3, 3}, {6, 2}}));

constexpr int32_t kHitFrame = 18;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit PppInstance InstanceC = {};
constinit SoundCueRecord Cues = {};
constinit ShapeHookRecord HookA = {};
constinit ShapeHookRecord HookB = {};
constinit SceneTint Tint = {};

constexpr SoundCueItem kCueList[] = {{kCuePlayTracked, 1, 0, 256}, {kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

void Spell0092ShapeHookA(void* object) { ShapeHookDraw(object, 0x40, 0x116); }
void Spell0092ShapeHookB(void* object) { ShapeHookDraw(object, 0x220, 0x136); }

void Spell0092EndWatch(TaskNode* node) {
  if (PppUpdateAll() == 1 && SceneTintDone(&Tint)) OnLoadedCountdown(node);
}

void Spell0092OnLoaded() {
  OnLoadedBindPrograms(Work);
  HookA.routine = &Spell0092ShapeHookA;
  HookB.routine = &Spell0092ShapeHookB;
  // Without a target there is nothing to strike; the tint still plays.
  if (void* target = BattleContextActorObject(0)) {
    const float facing = InstanceFacing(Battle.casterObject);
    Vec4 p;
    ActorPoint(target, kPointLaunch, &p);
    if (ActorKindTest() == 0) {
      StrikeCreate(&InstanceA, 0.4f, 1, 0, kHitFrame, &HitEventAll);
      InstancePlace(&InstanceA, p, facing);
      InstanceCues(&InstanceA, &Cues, kCueList);
      StrikeCreate(&InstanceB, 0.3f, 0, 20, 0, nullptr);
      InstancePlace(&InstanceB, Vec4{p.x, Host::ActorGetHeightY(target) - 0.5f, p.z, 1.0f}, facing);
      InstanceB.stepParam = static_cast<int32_t>(TaskWord(&HookA));
    } else {
      StrikeCreate(&InstanceC, 0.3f, 2, 0, kHitFrame, &HitEventAll);
      InstancePlace(&InstanceC, p, facing);
      InstanceCues(&InstanceC, &Cues, kCueList);
      InstanceC.stepParam = static_cast<int32_t>(TaskWord(&HookB));
    }
  }
  SceneTintStart(&Tint, 8, 0.33f, 16, 70, 2, 0.45f);
  Host::SceneFlagsSet(4);
  TaskStart(&Spell0092EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0092OnLoaded);
