// Effect 0432: the caster plays one motion while a program rides on its bone
// 226; a two-edged blade trail sweeps between its model points 12 and 11 with
// a burst turning about it; then an invisible point flies flat from the
// caster to every target at the caster's height, strewing sparks, and at each
// target an impact program starts when its shot arrives, reporting the hit
// on its first step.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/script_writer.h"
#include "fxlib/spline_trail.h"
#include "fxlib/trail_ribbon.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 432, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {90, 40, 40, 30, 12};
ON_LOADED_RESOURCES(kPrograms, 5, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 3}, {9, 3}}));

constexpr int32_t kWorkSize = 0xe0000;
constexpr int kSparkPool = 400;
// Every target the host names has its shot and impact (room for 32).
constexpr int kShots = kMaxTargets;

constexpr int32_t kBoneProgram = 0;
constexpr int32_t kBone = 226;
constexpr int32_t kBladeBurst = 3;
constexpr int32_t kSpark = 4;
constexpr int32_t kBladePointA = 12;
constexpr int32_t kBladePointB = 11;
constexpr int32_t kKindPoint = 6;
constexpr float kShotSpeed = 20.0f;
constexpr int32_t kCasterArg = 0xffff;  // the caster as a script argument

// The effect's state, in the order of its fields. The impact of target i
// lives in impacts[i] (its own array, so that every target has one).
struct Spell0432Work {
  PppInstance instances[5];  // 0: the bone program, 3: the blade burst
  PppInstance impacts[kShots];
  Vec4 casterBase;
  SplineTrail blade;
  TrailShot flights[kShots];
  SoundCueList cues[kShots];
  float facing;
  int32_t done;
};

constexpr CommandItem kCasterList[] = {{194, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kShotCues[] = {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kWorkSize> Work = {};
constinit PooledPppInstance SparkRecords[kSparkPool] = {};
constinit Spell0432Work W = {};

void Spell0432BoneFollow(PppInstance* p) {
  const Vec4 offset = {-30.0f, 0.0f, 0.0f, 1.0f};
  Host::ActorGetBonePosition(Battle.casterObject, kBone, &offset, &p->translation);
  p->translation.w = 1.0f;
}

int Spell0432BoneProgramStart(ScriptContext*) {
  PppInstance* p = PppInstanceCreateWithCallback(&W.instances[0], 0.01f, kBoneProgram, 0, 0, nullptr);
  p->angles.y = W.facing;
  p->updateCallback = &Spell0432BoneFollow;
  return 0;
}

// The blade: 64 draws with the second alpha falling by 2 from 126, then the
// trail's primitive cleared.
void Spell0432BladeTrailTask(TaskNode* node) {
  Vec4 a, b;
  Host::ActorGetPointPosition(Battle.casterObject, kBladePointA, &a);
  Host::ActorGetPointPosition(Battle.casterObject, kBladePointB, &b);
  a.w = 1.0f;
  b.w = 1.0f;
  SplineTrail& t = W.blade;
  if (t.alphaB > 1) {
    t.alphaB = static_cast<uint8_t>(t.alphaB - 2);
    SplineTrailDraw(&t, &b, &a);
    return;
  }
  TaskFree(node);
  HostLock lock;
  Host::PrimOwnerBegin(&t, 0, 0);
}

int Spell0432BladeStart(ScriptContext*) {
  PppInstance* p = PppInstanceCreateWithCallback(&W.instances[kBladeBurst], 0.025f, kBladeBurst, 4, 0, nullptr);
  p->translation = W.casterBase;
  p->translation.y -= 22.0f;
  p->angles = Vec4{-0.174533f, WrapAngleOnce(W.facing + 3.45575f), -0.628319f, 0.0f};
  p->offset.x = 5.0f;
  p->offset.z = 5.0f;
  SplineTrail& t = W.blade;
  t.colorA[0] = 0;
  t.colorA[1] = 128;
  t.colorA[2] = 128;
  t.colorA[3] = 0;
  t.colorB[0] = 96;
  t.colorB[1] = 128;
  t.colorB[2] = 128;
  t.alphaB = 128;
  t.ringIndex = 0;
  t.filled = 0;
  TaskStart(&Spell0432BladeTrailTask, 0, 0);
  return 0;
}

// A spark at every flight step (none once the pool is used up).
void Spell0432SparkSpawn(TrailShot* s) {
  PooledPppInstance* r = PppPoolAlloc();
  if (r == nullptr) return;
  const float scale = (Host::RandomFloatUpTo(1.0f) + 0.5f) * 0.02f;
  PppInstance* p = PppInstanceCreateWithCallback(&r->instance, scale, kSpark, 0, 0, nullptr);
  p->translation = s->instance.translation;
  p->translation.y -= 1.0f;
  p->angles.y = s->instance.angles.y;
}

// Installs the impact's cue item on its first step, once.
void Spell0432HitCue(PppInstance* p) {
  Host::ResourceItemInstall(7, 1, Host::ResourceGetItem(&Package, 9, 2));
  p->updateCallback = nullptr;
}

int Spell0432TargetShots(ScriptContext*) {
  Vec4 c;
  ActorPlace(Battle.casterObject, &c);
  const float h = Host::ActorGetHeightY(Battle.casterObject);
  const int n = Battle.targetCount < kShots ? Battle.targetCount : kShots;
  for (int i = 0; i < n; ++i) {
    void* actor = BattleContextActorObject(i);
    Vec4 t;
    ActorPlace(actor, &t);
    TrailShot& s = W.flights[i];
    s.instance.translation = Vec4{c.x, h, c.z, 1.0f};
    s.target = Vec4{t.x, h, t.z, 1.0f};
    s.manager = &EffectPppManager;
    s.flightCallback = &Spell0432SparkSpawn;
    s.arrivalCallback = nullptr;
    s.delay = 0;
    s.shotFlags = kTrailShotKeepInstance;
    TrailRibbonTaskStart(&s, kShotSpeed);
    s.target.x += 4.0f * s.velocity.x;
    s.target.y += 4.0f * s.velocity.y;
    s.target.z += 4.0f * s.velocity.z;

    const float dx = t.x - c.x, dz = t.z - c.z;
    const float d = FSqrt(dx * dx + dz * dz) + 10.0f;
    int32_t program = 2;
    float y = h - 1.0f;
    if (TargetKindTest(i) != 0) {
      program = 1;
      Vec4 point;
      Host::ActorGetPointPosition(actor, kKindPoint, &point);
      if (point.y < y) y = point.y;
    }
    const float scale = (Host::RandomFloatScaled(0.3f) + 1.0f) * 0.036f;
    PppInstance* p = PppInstanceCreateWithCallback(&W.impacts[i], scale, program, static_cast<int32_t>(d / 20.0f),
                                                   0, &HitEventTarget);
    p->updateCallback = &Spell0432HitCue;
    p->userWord = BattleContextActorIndex(i);
    p->translation = Vec4{t.x, y, t.z, 1.0f};
    p->angles.y = WrapAngleOnce(s.instance.angles.y + kPi);
    InstanceCues(p, &W.cues[i], kShotCues);
  }
  return 0;
}

SCRIPT(Spell0432Script,
       script::CommandListActor(kCasterArg, &GlobalCommandList, kCasterList), script::Wait(10),
       script::SoundPlay(0, &Package, script::Halves(64, 256)), script::Native(&Spell0432BoneProgramStart),
       script::Wait(23),
       script::Cue(2, &Package, 0), script::Native(&Spell0432BladeStart), script::Wait(3),
       script::Native(&Spell0432TargetShots), script::Wait(65),
       script::SoundPlay(2, &Package, script::Halves(64, 256)), script::Wait(24),
       script::Cue(2, &Package, 2), script::End());

void Spell0432SceneSetup() {
  ActorPlace(Battle.casterObject, &W.casterBase);
  W.facing = InstanceFacing(Battle.casterObject);
  W.done = 0;
  GlobalCommandList.ended = 1;
}

void Spell0432TimelineTask(TaskNode* node) {
  const int script = ScriptVmRunGlobal();
  const int list = CommandListStepGlobal();
  if (script == 1 && list == 1) {
    W.done = 1;
    TaskFree(node);
  }
}

void Spell0432EndWatchTask(TaskNode*) { StandardEndWatchFor(W.done); }

void Spell0432OnLoaded() {
  OnLoadedBindPrograms(Work);
  Spell0432SceneSetup();
  for (PooledPppInstance& r : SparkRecords) r.used = 0;
  InstancePool = PppPool{SparkRecords, kSparkPool, 0};
  ScriptStart(&GlobalScript, Spell0432Script.First());
  Host::SceneFlagsSet(4);
  TaskStart(&Spell0432TimelineTask, 0, 1);
  TaskStart(&Spell0432EndWatchTask, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0432OnLoaded);
