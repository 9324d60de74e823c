// Effect 0448: the caster runs at a target, sweeps past it on a curved strike
// path while a particle program at the target lands the hit, turns toward the
// next target and runs again, once for every hit the host grants (a target
// with several hits comes up several times, in random order). In three
// listed battle scenes, and against one listed target kind, the caster
// instead dashes back and forth between two fixed points.
//
// A seven-instruction script drives it; ActorRunStep is the per-frame state
// machine the script waits on:
//   0 set a run up, 1 run toward the goal beyond the target's side point,
//   2 the strike (or return) curve, 3 and 4 the first approach of the listed
//   scenes and kind.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/battle_context.h"
#include "fxlib/particle_pool.h"
#include "fxlib/script_writer.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/sprites.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 448, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {40, 30, 30, 30};
ON_LOADED_RESOURCES(kPrograms, 4, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 3}, {9, 2}}));

// Runs: as many as the weighted order holds (its pool's 256), each with its
// own hit instance and cue list, so every hit the host grants gets its run.
constexpr int kRuns = 256;
constexpr int kStepAreaSize = 0x100000;
constexpr int kDrawBufferSize = 0x20000;
constexpr int kParticles = 512;

constexpr float kRunSpeed = 3.5f;
constexpr int32_t kRunFramesCap = 300;
constexpr float kArrivalDistance = 30.0f;
constexpr float kGoalBeyondSide = 32.0f;
constexpr float kSideMargin = 7.0f;
constexpr float kSameSideSpread = 0.34906587f;  // 20 degrees
constexpr int32_t kStrikeFrames = 36;
constexpr int32_t kReturnFrames = 26;
constexpr int32_t kTurnSoundFrame = 23;
constexpr int32_t kDustBelow = 20;
constexpr int32_t kHitPoint = 16;
constexpr int32_t kHitDelay = 3;  // frames before the hit program's first step

enum RunState : int32_t { kRunSetup = 0, kRunning = 1, kCurve = 2, kApproachSetup = 3, kApproach = 4 };
constexpr int32_t kNoScene = -1;
constexpr int32_t kListedKind = -2;
constexpr int32_t kNoCasterAction = -1;

// The effect's run state, in the order of its fields.
struct RunRecord {
  PppInstance hitInstance[kRuns];  // one per run: the program that hits that run's target
  Vec4 startAngles;                // (0, the caster's heading, 0, 0), refreshed by every plan
  Vec4 goalAngles;                 // (0, heading of the planned run, 0, 0)
  Vec4 turnAngles;                 // the heading the caster turns to
  Vec4 goal;                       // the point a run heads for
  Vec4 sidePoint;                  // beside the target (or between the two scene points)
  Vec4 runSide;                    // the side point of the current run
  Vec4 runTarget;                  // where the run step moves toward; where the next plan starts
  Vec4 curveStart, curveEnd;
  SoundCueList cueList[kRuns];     // one per hit instance
  int32_t side;                    // which side of the target the run passes
  int32_t runCount;                // runs started
  int32_t runLimit;                // number of runs (total hits)
  int32_t framesLeft, framesTotal; // of the run or the curve
  int32_t turnFrames;              // frames of turning left
  int32_t state;                   // RunState
  int32_t sceneIndex;              // index in the scene table, kListedKind, kNoScene
  int32_t kindIndex;               // index in the kind table with kListedKind
  int32_t alternate;               // 1 once the first run is set up
  uint8_t order[kRuns];            // target position of each run
  int32_t casterAction;            // CasterActionStart's handle, kNoCasterAction when none
  int32_t done;                    // 1 once the script and the command list have ended
};

// Tables.
constexpr int32_t kSceneIds[] = {0x195000a, 0x195000b, 0x195000c, -1};
constexpr Vec4 kScenePointA[] = {{1061.0629f, -52.0f, -1515.9830f, 1.0f},
                                 {490.97659f, -52.0f, -905.47992f, 1.0f},
                                 {514.97552f, -52.0f, -345.42068f, 1.0f}};
constexpr Vec4 kScenePointB[] = {{1027.5618f, -52.0f, -1436.4041f, 1.0f},
                                 {556.30292f, -52.0f, -862.96301f, 1.0f},
                                 {493.30740f, -52.0f, -273.78979f, 1.0f}};
constexpr int32_t kTargetKinds[] = {4379, -1};
constexpr Vec4 kKindOffsetA = {30.0f, -30.0f, -100.0f, 1.0f};
constexpr Vec4 kKindOffsetB = {-30.0f, -30.0f, -100.0f, 1.0f};

constexpr CommandItem kFirstRunList[] = {{80, -2}, {81, -7}};
constexpr CommandItem kAttackListA[] = {{184, -2}, {189, -2}, {80, -2}, {81, -7}};
constexpr CommandItem kAttackListB[] = {{184, -2}, {186, -2}, {80, -2}, {81, -7}};
constexpr CommandItem kAttackListC[] = {{185, -2}, {189, -2}, {80, -2}, {81, -7}};
constexpr CommandItem kAttackListD[] = {{185, -2}, {186, -2}, {80, -2}, {81, -7}};
constexpr CommandItem kReturnListE[] = {{189, -2}, {81, -7}};
constexpr CommandItem kReturnListF[] = {{186, -2}, {81, -7}};

constexpr SoundCueItem kHitCues[] = {{kCuePlayAt, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};
alignas(16) constinit uint8_t DrawBuffer[kDrawBufferSize] = {};
constinit ParticleRecord Particles[kParticles] = {};
constinit RunRecord Run = {};

// ---------------------------------------------------------------------------
// Headings and points.

float HeadingTo(const Vec4& from, const Vec4& to) { return DirectionFacing(to.x - from.x, to.z - from.z); }

// base += offset turned about x by `pitch`, then about y by `heading`.
void Turned(Vec4* base, float pitch, float heading, Vec4 offset) {
  const float angles[2] = {pitch, heading};
  VecRotateAdd(angles, base, &offset);
}

float Distance(const Vec4& a, const Vec4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return FSqrt(dx * dx + dy * dy + dz * dz);
}

void CasterPosition(Vec4* out) { ActorPlace(Battle.casterObject, out); }
void TargetPosition(int position, Vec4* out) { ActorPlace(BattleContextActorObject(position), out); }

// ---------------------------------------------------------------------------
// Small routines.

void Spell0448SoundAt(void* package, int32_t index, const Vec4* position, int32_t volume) {
  Host::SoundPlayAt(Host::ResourceGetItem(package, 6, index), position, volume);
}


void Spell0448TargetsSetParam(int32_t value) {
  for (int i = 0; i < Battle.targetCount; ++i) Host::CharacterSetParam(BattleContextActorIndex(i), value);
}

// ---------------------------------------------------------------------------
// Plans, runs and curves.

void Spell0448RunPlanScene() {
  RunRecord& r = Run;
  Vec4 a, b;
  if (r.sceneIndex >= 0) {
    a = kScenePointA[r.sceneIndex];
    b = kScenePointB[r.sceneIndex];
  } else {
    Vec4 t;
    TargetPosition(0, &t);
    const float h = InstanceFacing(BattleContextActorObject(0));
    a = t;
    Turned(&a, 0.0f, h, kKindOffsetA);
    b = t;
    Turned(&b, 0.0f, h, kKindOffsetB);
  }
  r.goal = r.alternate == 1 && r.runCount % 2 == 0 ? b : a;
  r.goal.w = 1.0f;
  const float g = HeadingTo(r.runTarget, r.goal);
  r.sidePoint = Vec4{(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.z + b.z) / 2.0f, 1.0f};
  r.startAngles = Vec4{0.0f, InstanceFacing(Battle.casterObject), 0.0f, 0.0f};
  r.goalAngles = Vec4{0.0f, g, 0.0f, 0.0f};
  Vec4 first;
  TargetPosition(0, &first);
  const float v = ShortWayEnd(g, HeadingTo(r.runTarget, first));
  r.side = g > v ? 1 : 0;
}

// Plans run k = runCount from runTarget: the side of its target it passes,
// the side point beside the target and the goal 32 units beyond it.
void Spell0448RunPlan() {
  RunRecord& r = Run;
  if (r.sceneIndex != kNoScene) {
    Spell0448RunPlanScene();
    return;
  }
  const int k = r.runCount;
  const int slot = k < r.runLimit ? r.order[k] : r.order[k - 1];
  Vec4 t;
  TargetPosition(slot, &t);
  const float h = HeadingTo(r.runTarget, t);
  if (k + 1 < r.runLimit && r.order[k + 1] != slot) {
    Vec4 next;
    TargetPosition(r.order[k + 1], &next);
    const float h2 = ShortWayEnd(h, HeadingTo(r.runTarget, next));
    const float spread = h2 - h;
    if ((spread < 0.0f ? -spread : spread) < kSameSideSpread)
      r.side = h2 < h ? 1 : 0;
    else
      r.side = h2 >= h ? 1 : 0;
  } else if (k == 0) {
    r.side = (Host::RandomInt() & 1) == 0 ? 1 : 0;
  }
  const float w = BattleBodyWidth(slot) + kSideMargin;
  r.sidePoint = t;
  Turned(&r.sidePoint, 0.0f, h, Vec4{r.side == 1 ? -w : w, 0.0f, 0.0f, 1.0f});
  const float g = HeadingTo(r.runTarget, r.sidePoint);
  r.goal = r.sidePoint;
  Turned(&r.goal, 0.0f, g, Vec4{0.0f, 0.0f, -kGoalBeyondSide, 1.0f});
  r.goalAngles = Vec4{0.0f, g, 0.0f, 0.0f};
  r.startAngles = Vec4{0.0f, InstanceFacing(Battle.casterObject), 0.0f, 0.0f};
}

void Spell0448RunSetup() {
  RunRecord& r = Run;
  if (r.runCount == 0) {
    CasterPosition(&r.runTarget);
    Spell0448RunPlan();
    r.turnAngles = r.goalAngles;
    r.turnFrames = 6;
    r.alternate = 1;
    CommandListBind(kFirstRunList);
  }
  Vec4 p;
  CasterPosition(&p);
  const float steps = Distance(p, r.goal) / kRunSpeed;
  const int32_t n = (steps < static_cast<float>(kRunFramesCap) ? static_cast<int32_t>(steps) : kRunFramesCap) + 1;
  r.framesTotal = n;
  r.framesLeft = n;
  r.runSide = r.sidePoint;
  r.runTarget = r.goal;
}

// One frame of running: 3.5 units toward runTarget; 1 once the run's frames
// are used up.
int Spell0448RunStep() {
  RunRecord& r = Run;
  if (r.framesTotal == 0 || r.framesLeft <= 0) return 1;
  Vec4 p;
  CasterPosition(&p);
  const float dx = r.runTarget.x - p.x, dy = r.runTarget.y - p.y, dz = r.runTarget.z - p.z;
  const float pitch = FAtan2(dy, FSqrt(dx * dx + dz * dz));
  const float h = DirectionFacing(dx, dz);
  Turned(&p, pitch, h, Vec4{0.0f, 0.0f, -kRunSpeed, 1.0f});
  MovedActorSetPosition(&p);
  r.framesLeft -= 1;
  return r.framesLeft <= 0 ? 1 : 0;
}

// The attack or return list by the way the caster turns next.
const CommandItem* TurnList(const CommandItem* turns_down, const CommandItem* turns_up) {
  const float a = Run.startAngles.y;
  const float b = ShortWayEnd(a, Run.goalAngles.y);
  return b < a ? turns_down : turns_up;
}

void CurveFrom(int32_t frames) {
  RunRecord& r = Run;
  CasterPosition(&r.curveStart);
  r.curveEnd = r.runTarget;
  r.framesTotal = frames;
  r.framesLeft = frames;
}

void Spell0448AttackStart() {
  RunRecord& r = Run;
  const int32_t old_side = r.side;
  Spell0448RunPlan();
  CommandListBind(old_side == 0 ? TurnList(kAttackListC, kAttackListD) : TurnList(kAttackListA, kAttackListB));

  const int j = r.runCount - 1;
  const float s = (1.0f + Host::RandomFloatScaled(0.2f)) * 0.35f;
  PppInstance* p = PppInstanceCreateWithCallback(&r.hitInstance[j], s, 0, kHitDelay, 0, &HitEventTarget);
  Vec4 at;
  Host::ActorGetPointPosition(BattleContextActorObject(r.order[j]), kHitPoint, &at);
  at.w = 1.0f;
  p->translation = at;
  p->angles.y = r.startAngles.y;
  p->userWord = BattleContextActorIndex(r.order[j]);
  InstanceCues(p, &r.cueList[j], kHitCues);

  Host::ResourceItemInstall(7, 0, Host::ResourceGetItem(&Package, 9, 1));
  CurveFrom(kStrikeFrames);
}

void Spell0448ReturnStart() {
  Spell0448RunPlan();
  CommandListBind(TurnList(kReturnListE, kReturnListF));
  CurveFrom(kReturnFrames);
}

// One dust particle at the caster's feet.
void Spell0448Dust() {
  const int32_t model = PppManagerSpriteItem(3);
  ParticleRecord* d = ParticleAlloc();
  if (d == nullptr) return;
  Vec4 p;
  CasterPosition(&p);
  d->position.x = p.x + Host::RandomFloatScaled(5.0f);
  d->position.y = p.y;
  d->position.z = p.z + Host::RandomFloatScaled(5.0f);
  d->position.w = 1.0f;
  d->velocity[0] = Host::RandomFloatScaled(0.25f);
  d->velocity[1] = -(Host::RandomFloatScaled(0.5f) + 0.2f);
  d->velocity[2] = Host::RandomFloatScaled(0.25f);
  d->spin = Host::RandomFloatScaled(kPi);
  d->acceleration[0] = 0.0f;
  d->acceleration[1] = -0.02f;
  d->acceleration[2] = 0.0f;
  d->drag = 1.0f;
  d->anim.handle = model;
  d->anim.playing = 1;
  d->anim.frameIndex = -1;
  d->anim.timer = kSpriteTimerStep;
  d->baseScale = (Host::RandomFloatScaled(0.2f) + 1.0f) * 0.02f;
  d->lifetime = 24;
  d->colorFrames = 24;
  d->particleFlags = 0;
}

// One frame of the strike or return curve, overshooting its end a little
// before it settles there; dust over the last 20 frames. 1 once it is over.
int Spell0448CurveStep() {
  RunRecord& r = Run;
  if (r.framesLeft > 0) r.framesLeft -= 1;
  const float s = static_cast<float>(r.framesLeft) / static_cast<float>(r.framesTotal);
  const float u = 1.0f - s;
  const float f = 4.0f * u * u * u * s * 1.1f + 4.0f * u * u * s * s * 0.8f + 4.0f * u * s * s * s * 0.4f +
                  u * u * u * u;
  const Vec4& a = r.curveStart;
  const Vec4& b = r.curveEnd;
  const Vec4 p = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f, 1.0f};
  MovedActorSetPosition(&p);
  if (r.framesLeft < kDustBelow) Spell0448Dust();
  return r.framesLeft <= 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Script natives.

int Spell0448CasterActionStart(ScriptContext*) {
  Run.casterAction = static_cast<int32_t>(
      reinterpret_cast<uintptr_t>(Host::CasterActionStart(Battle.casterObject, 0, 0, 0, 0, 0, 0)));
  return 0;
}

int Spell0448CasterActionRelease(ScriptContext*) {
  Host::CasterActionRelease(Run.casterAction);
  Run.casterAction = kNoCasterAction;
  return 0;
}

int Spell0448RunsBegin(ScriptContext*) {
  RunRecord& r = Run;
  r.runLimit = TargetOrderShuffleInto(r.order, kRuns);
  r.runCount = 0;
  r.state = kRunSetup;
  if (r.sceneIndex != kNoScene)
    r.state = kApproachSetup;
  else
    Host::SceneSetFlagA(1);
  Host::SceneSetFlagB(0);
  Host::CharacterSetOption(Battle.caster, 1);
  return 0;
}

// The end of the runs: the caster's state back, the script goes on.
void RunsDone(ScriptContext* context) {
  EffectActorSetState(0);
  context->state = kScriptRunning;
}

// One frame of running: true once the caster has come within 30 units of
// `near` or the run's frames are used up.
bool RunArrived(const Vec4& near) {
  const int a = Spell0448RunStep();
  Vec4 p;
  CasterPosition(&p);
  return Distance(p, near) < kArrivalDistance || a == 1;
}

int ActorRunStep(ScriptContext* context) {
  RunRecord& r = Run;
  // No run granted (no target, or no hit on any): nothing to plan a run at.
  if (r.runLimit == 0) {
    RunsDone(context);
    return 0;
  }
  switch (r.state) {
    case kRunSetup:
      Spell0448RunSetup();
      r.runCount += 1;
      r.state = kRunning;
      break;
    case kRunning:
      if (RunArrived(r.runSide)) {
        Spell0448AttackStart();
        r.state = kCurve;
      }
      break;
    case kCurve:
      if (Spell0448CurveStep() == 1) {
        if (r.runCount < r.runLimit)
          r.state = kRunSetup;
        else
          RunsDone(context);
      } else if (r.framesLeft == kTurnSoundFrame) {
        Vec4 p;
        CasterPosition(&p);
        Spell0448SoundAt(&Package, 2, &p, 256);
        r.turnAngles = r.goalAngles;
        r.turnFrames = 10;
      }
      break;
    case kApproachSetup:
      Spell0448RunSetup();
      r.state = kApproach;
      break;
    case kApproach:
      if (RunArrived(r.goal)) {
        Spell0448ReturnStart();
        r.state = kCurve;
      }
      break;
    default:
      break;
  }
  if (r.turnFrames > 0) {
    r.turnFrames -= 1;
    const float t = static_cast<float>(r.turnFrames) / 10.0f;
    const float a = r.startAngles.y;
    const float b = ShortWayEnd(a, r.turnAngles.y);
    const float d = WrapAngleOnce((1.0f - t) * b + t * a);
    Host::ActorSetYaw(Battle.casterObject, WrapAngleOnce(kThreeHalfPi - d));
  }
  return 0;
}

SCRIPT(RunScript,
       script::SoundPlay(0, &Package, script::Halves(64, 256)),
       script::Native(&Spell0448CasterActionStart),
       script::Native(&Spell0448RunsBegin),
       script::WaitNative(&ActorRunStep),
       script::Native(&Spell0448CasterActionRelease),
       script::Wait(32),
       script::End());

// ---------------------------------------------------------------------------
// Set-up and the two frame tasks.

void Spell0448Setup() {
  RunRecord& r = Run;
  const int32_t scene = Host::BattleGetSceneId();
  r.sceneIndex = kNoScene;
  r.kindIndex = -1;
  for (int i = 0; kSceneIds[i] != -1; ++i)
    if (kSceneIds[i] == scene) {
      r.sceneIndex = i;
      break;
    }
  if (r.sceneIndex == kNoScene && Battle.targetCount > 0) {
    const int32_t kind = Host::CharacterGetKind(BattleContextActorIndex(0));
    for (int i = 0; kTargetKinds[i] != -1; ++i)
      if (kTargetKinds[i] == kind) {
        r.sceneIndex = kListedKind;
        r.kindIndex = i;
        break;
      }
  }
  r.alternate = 0;
  Spell0448TargetsSetParam(-1);
  r.casterAction = kNoCasterAction;
  r.done = 0;
  GlobalCommandList.wait = 1;
}

void Spell0448Timeline(TaskNode* node) {
  SpriteDrawParamsReset(node);
  const int script = ScriptVmRunGlobal();
  const int list = CommandListStepGlobal();
  if (script == 1 && list == 1) {
    Run.done = 1;
    Spell0448TargetsSetParam(1);
    ParticlePoolRestoreModels();
    TaskFree(node);
  }
}

void Spell0448EndWatch(TaskNode*) {
  if (PppUpdateAll() == 1 && EffectParticlePool.liveCount == 0 && Run.done == 1)
    Host::EffectReportFinished(CurrentEffectHandle);
}

void Spell0448OnLoaded() {
  EffectSpriteWorkBuffer = DrawBuffer;
  OnLoadedBindPrograms(Work);
  Spell0448Setup();
  ScriptStart(&GlobalScript, RunScript.First());
  Host::SceneFlagsSet(4);
  TaskStart(&Spell0448Timeline, 0, 1);
  ParticlePoolInit(Particles, kParticles);
  TaskStart(&Spell0448EndWatch, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0448OnLoaded);
