// Effect 0680: one strike per hit the host reports, in a random order
// weighted by each target's hits, 45 frames apart: a strike is a program at
// the target's launch point that reports the hit 18 frames in and starts a
// placed sound, with a shape program above the target 20 frames later (or,
// on a large target, one shape program that does both). The scene is tinted
// blue-grey while the strikes play.
#include "frame/fmath.h"
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 680, .start = OnLoadedStart::A, .loadFlag = 1, .soundEnd = 0};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppKeZCrctShp, ppp::pppDrawShape,
                                        ppp::pppDrawHook, ppp::pppDrawShapeX);
constexpr uint16_t kLifetimes[] = {40, 45, 45};
ON_LOADED_RESOURCES(kPrograms, 3, kLifetimes, PackageCounts({{2, 2}, {3, 3}, {6, 1}}));

// Strikes: as many as the weighted order can hold (every hit gets its strike).
constexpr int kStrikes = 256;
constexpr int32_t kStrikeSpacing = 45;
constexpr int32_t kHitFrame = 18;
constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit uint8_t Order[kStrikes] = {};
constinit PppSlot Slots[2 * kStrikes] = {};
constinit SoundCueRecord Cues[kStrikes] = {};
constinit ShapeHookRecord HookA = {};
constinit ShapeHookRecord HookB = {};
constinit SceneTint Tint = {};

void Spell0680ShapeHookA(void* object) { ShapeHookDraw(object, 0x40, 0x116); }
void Spell0680ShapeHookB(void* object) { ShapeHookDraw(object, 0x220, 0x136); }

void Spell0680EndWatch(TaskNode* node) {
  if (PppUpdateAll() == 1 && SceneTintDone(&Tint)) OnLoadedCountdown(node);
}

void Spell0680OnLoaded() {
  OnLoadedBindPrograms(Work);
  const int strikes = TargetOrderShuffleInto(Order, kStrikes);
  Host::ActorGetYaw(Battle.casterObject);
  HookA.routine = &Spell0680ShapeHookA;
  HookB.routine = &Spell0680ShapeHookB;

  int slot = 0;
  for (int k = 0; k < strikes; ++k) {
    const int32_t delay = kStrikeSpacing * k;
    const float angle = Host::RandomFloatScaled(kPi);
    const float size = 1.0f + Host::RandomFloatUpTo(0.2f);
    const int target = Order[k];
    void* actor = BattleContextActorObject(target);
    Vec4 p;
    ActorPoint(actor, kPointLaunch, &p);
    PppInstance* strike;
    if (TargetKindTest(target) == 0) {
      strike = StrikeCreate(&Slots[slot++].instance, 0.4f * size, 1, delay, kHitFrame, &HitEventTarget);
      InstancePlace(strike, p, angle);
      PppInstance* shape = StrikeCreate(&Slots[slot++].instance, 0.3f * size, 0, delay + 20, 0, nullptr);
      InstancePlace(shape, Vec4{p.x, Host::ActorGetHeightY(actor) - 0.5f, p.z, 1.0f}, angle);
      shape->stepParam = static_cast<int32_t>(TaskWord(&HookA));
    } else {
      strike = StrikeCreate(&Slots[slot++].instance, 0.3f * size, 2, delay, kHitFrame, &HitEventTarget);
      InstancePlace(strike, p, angle);
      strike->stepParam = static_cast<int32_t>(TaskWord(&HookB));
    }
    strike->userWord = BattleContextActorIndex(target);
    InstanceCues(strike, &Cues[k], kPlacedSoundCues);
  }

  SceneTintStart(&Tint, 8, 0.33f, 16, kStrikeSpacing * strikes + 40, 2, 0.45f);
  Host::SceneFlagsSet(4);
  TaskStart(&Spell0680EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0680OnLoaded);
