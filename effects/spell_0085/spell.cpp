// Effect 0085: one shape program at the first target's launch point that
// hits all targets 20 frames in and draws through the plug-in's hook, two
// held sounds, and the scene dimmed until 40 frames after the start.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 85, .start = OnLoadedStart::C, .loadFlag = 1, .soundEnd = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppColor, ppp::pppMatrixXYZ, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {50};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 2}}));

constexpr int32_t kHitFrame = 20;

// The step parameter of the shape program: its hook routine at 0x3c.
struct Spell0085HookRecord {
  uint8_t head[0x3c];
  ShapeHookRoutine routine;
  uint8_t tail[0x48];
};
static_assert(__builtin_offsetof(Spell0085HookRecord, routine) == 0x3c);

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance Instance = {};
constinit SoundCueRecord Cues = {};
constinit Spell0085HookRecord Hook = {};
constinit SceneTint Tint = {};

constexpr SoundCueItem kCueList[] = {{kCuePlayTracked, 1, 0, 256}, {kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

void Spell0085ShapeHook(void* object) { ShapeHookDraw(object, 0xe0, 0x136); }

// The creation form of the strike: program 0 with HitEventAll at frame 20.
void Spell0085InstanceInit(PppInstance* p, PppInstanceRoutine timed) { PppInstanceInitForm(p, 0, kHitFrame, timed); }

void Spell0085EndWatch(TaskNode* node) {
  if (PppUpdateAll() == 1 && SceneTintDone(&Tint)) OnLoadedCountdown(node);
}

void Spell0085OnLoaded() {
  OnLoadedBindPrograms(Work);
  Hook.routine = &Spell0085ShapeHook;
  // Without a target there is nothing to strike; the dimming still plays.
  if (void* target = BattleContextActorObject(0)) {
    PppInstanceCreateCustom(&Instance, 0.2f, &Spell0085InstanceInit, &HitEventAll);
    Vec4 p;
    ActorPoint(target, kPointLaunch, &p);
    InstancePlace(&Instance, p, InstanceFacing(Battle.casterObject));
    InstanceCues(&Instance, &Cues, kCueList);
    Instance.stepParam = static_cast<int32_t>(TaskWord(&Hook));
  }
  SceneTintStart(&Tint, 8, 0.5f, 16, 40);
  Host::SceneFlagsSet(4);
  TaskStart(&Spell0085EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0085OnLoaded);
