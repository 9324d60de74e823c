// Effect 0397: the caster takes an action and turns toward an aim point (the
// first target's point 16 in one listed scene, else the centre of host group
// 19, at the caster's height); a glow follows its bone 1 while the scene
// darkens; then the caster vanishes and is set down 105 units from the aim
// point, the glow glides onto it from 130 units out and the targets are
// lifted into a slow spiral around it. The screen then darkens while the
// host answers a request: a nonzero answer gives the finale (a burst with a
// hit on all targets, a flash and a white veil) before the targets are
// dropped back onto their places, each hit as it lands; zero drops them
// after 100 frames. Both endings mark host group 9 (the caster aside) and
// wait until the host has cleared every mark.
#include <stdlib.h>

#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/fade_wait.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/script_writer.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 397, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {400, 60, 40, 40, 60};
ON_LOADED_RESOURCES(kPrograms, 5, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 4}, {9, 1}}));

constexpr int32_t kStepAreaSize = 0x100000;
constexpr int32_t kCasterArg = 0xffff;  // the caster as a script argument
constexpr int32_t kNoAction = -1;
constexpr int32_t kTurnFrames = 16;
constexpr int32_t kGlideFrames = 120;
constexpr int32_t kGlowFollowFrames = 192;
constexpr int32_t kOrbitFrames = 500;
constexpr int32_t kFallFrames = 30;
constexpr float kOrbitRadiusEnd = 80.0f;
constexpr float kMaxOrbitSpeed = -0.125663713f;
constexpr float kTumbleStep = 0.0157079641f;
constexpr float kFallSpin = 0.314159274f;
constexpr int32_t kPointImpact = 16;

// Every target the host names has its slot of each kind (room for 32).
constexpr int kTargets = kMaxTargets;

// One target's record: the matrix the host draws it through while attached,
// and its motion in the orbit and the fall.
struct Spell0397TargetRecord {
  Mat4 matrix;          // rows 0 to 2 rotation and scale, row 3 the translation
  Vec4 velocity;        // only y is used
  Vec4 acceleration;    // only y is used
  Vec4 angles;          // tumble angles x, y, z
  Vec4 position;        // x, z: the place during the fall; y: the height
  Vec4 scale;           // factors of matrix rows 0, 1 and 2
  float orbitAngle;
  float angularSpeed;
  float angularAcceleration;
  float radiusStart;
  float radiusEnd;
  int32_t framesLeft;   // 500 for the orbit, 30 for the fall
  int32_t startDelay;
};

struct Spell0397WorkArea {
  PppInstance glow;                 // program 0
  PppInstance burst;                // program 1 of the default ending
  PppInstance finaleHit;            // program 3: the hit on all targets
  PppInstance follow[kTargets];     // program 4 per target position
  PppInstance impact[kTargets];     // program 2 per target position
  Vec4 casterStart;
  Vec4 aimPoint;
  Vec4 glideStart;
  RgbaFadeTaskRecord flash;
  RgbaFadeTaskRecord veilIn;
  RgbaFadeTaskRecord veilOut;
  ScreenShakeRecord shakes[kTargets];
  ColorFadeRecord dim;
  ColorFadeRecord restore;
  SoundCueList sounds[kTargets];
  Spell0397TargetRecord targets[kTargets];
  TaskNode* targetTask;
  float facing;
  float aimHeading;
  int32_t turnCountdown;
  int32_t glideCountdown;
  int32_t actionHandle;
  int32_t done;
};

constexpr int32_t kScenes[] = {0x2380000, -1};

constexpr CommandItem kOpeningList[] = {{200, kCmdWaitMotion}, {201, 80}, {202, kCmdWaitMotion}, {203, kCmdEnd}};
constexpr CommandItem kFinaleList[] = {{204, kCmdEnd}};
constexpr CommandItem kClosingList[] = {{kCmdNoMotion, kCmdEndState3}};
constexpr SoundCueItem kImpactCues[] = {{kCuePlayAt, 3, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};
constinit Spell0397WorkArea W = {};

void* Caster() { return Battle.casterObject; }

// `offset` (w 1) turned by the aim heading.
Vec4 AimTurned(Vec4 offset) {
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, 0.0f);
  Host::MatRotateY(&m, &m, W.aimHeading);
  offset.w = 1.0f;
  Vec4 out;
  Host::VecTransform(&out, &m, &offset);
  return out;
}

// A listed instance released (one whose program has ended is not listed).
void Release(PppInstance* p) { PppInstanceDrop(&EffectPppManager, p); }

// The characters of host group 9 but the caster.
template <class F>
void ForGroupNine(F f) {
  int32_t n = 0;
  const uint8_t* ids = static_cast<const uint8_t*>(Host::BattleGetCharacterList(9, &n));
  if (ids == nullptr) return;
  for (int32_t i = 0; i < n; ++i)
    if (ids[i] != Battle.caster) f(static_cast<int32_t>(ids[i]));
}

// ---------------------------------------------------------------------------
// The targets: lift, orbit, drop and fall.

void* TargetActor(int i) { return BattleContextActorObject(i); }
int32_t TargetId(int i) { return BattleContextActorIndex(i); }
int TargetCount() { return Battle.targetCount < kTargets ? Battle.targetCount : kTargets; }
bool Active(int i) { return Host::CharacterIsInactive(TargetId(i)) == 0; }

// The record's matrix from the target's scale, its angles and scale factors,
// with `at` as the translation row.
void BuildMatrix(int i, Spell0397TargetRecord& r, const Vec4& at) {
  Mat4& m = r.matrix;
  ActorScaleMatrixAt(i, &m);
  Host::MatRotateZ(&m, &m, r.angles.z);
  Host::MatRotateX(&m, &m, r.angles.x);
  Host::MatRotateY(&m, &m, r.angles.y);
  const float factors[3] = {r.scale.x, r.scale.y, r.scale.z};
  for (int row = 0; row < 3; ++row)
    for (int k = 0; k < 3; ++k) m.m[4 * row + k] *= factors[row];
  MatTranslationSetW(&m, at, 1.0f);
}

// The orbit's speed grows toward its limit and turns the orbit angle.
void OrbitAdvance(Spell0397TargetRecord& r) {
  r.angularSpeed += r.angularAcceleration;
  if (r.angularSpeed < kMaxOrbitSpeed) r.angularSpeed = kMaxOrbitSpeed;
  r.orbitAngle = WrapAngleOnce(r.orbitAngle + r.angularSpeed);
}

void Spell0397OrbitTask(TaskNode*) {
  if (Host::EffectOnHold() != 0) return;
  for (int i = 0; i < TargetCount(); ++i) {
    Spell0397TargetRecord& r = W.targets[i];
    if (r.startDelay > 0) {
      r.startDelay -= 1;
      continue;
    }
    float radius = r.radiusEnd;
    const int32_t n = r.framesLeft;
    if (n >= 1) {
      const float s = static_cast<float>(n) / static_cast<float>(kOrbitFrames);
      radius = (1.0f - s) * r.radiusEnd + r.radiusStart * s;
      r.velocity.y += r.acceleration.y;
      r.position.y += r.velocity.y;
      r.framesLeft = n - 1;
      OrbitAdvance(r);
    }
    r.angles.x = WrapAngleOnce(r.angles.x + Host::RandomFloatUpTo(kTumbleStep) + kTumbleStep);
    r.angles.y = WrapAngleOnce(r.angles.y - (Host::RandomFloatScaled(kTumbleStep) + 0.0942477807f));
    Mat4 turn;
    Host::MatIdentity(&turn);
    Host::MatRotateY(&turn, &turn, r.orbitAngle);
    const Vec4 out = {0.0f, 0.0f, -radius, 0.0f};
    Vec4 o;
    Host::VecTransform(&o, &turn, &out);
    BuildMatrix(i, r, Vec4{W.aimPoint.x + o.x, r.position.y, W.aimPoint.z + o.z, 1.0f});
  }
}

int Spell0397LiftTargets(ScriptContext*) {
  for (int i = 0; i < TargetCount(); ++i) {
    Spell0397TargetRecord& r = W.targets[i];
    void* actor = TargetActor(i);
    Vec4 p;
    ActorPlace(actor, &p);
    const float h = Host::ActorGetHeightY(actor);
    r.position.y = p.y;
    const float f = (p.y - h + Host::RandomFloatScaled(5.0f) + 300.0f) / 499.0f;
    const float dx = p.x - W.aimPoint.x, dz = p.z - W.aimPoint.z;
    r.radiusStart = FSqrt(dx * dx + dz * dz);
    r.radiusEnd = kOrbitRadiusEnd;
    r.orbitAngle = DirectionFacing(dx, dz);
    r.angularSpeed = 0.0f;
    r.angularAcceleration = -0.00628318591f;
    r.velocity = Vec4{0.0f, -2.0f * f, 0.0f, 0.0f};
    r.acceleration = Vec4{0.0f, 2.0f * f / 499.0f, 0.0f, 0.0f};
    r.angles = Vec4{0.0f, InstanceFacing(actor), 0.0f, 0.0f};
    r.scale = Vec4{1.0f, 1.0f, 1.0f, 0.0f};
    r.framesLeft = kOrbitFrames;
    r.startDelay = 0;
    if (Active(i)) {
      ActorMatrixSaveAt(i, &r.matrix);
      Host::CharacterSetDrawParam(TargetId(i), 0);
      Host::CharacterSetReactive(TargetId(i), 0);
    }
  }
  W.targetTask = TaskStart(&Spell0397OrbitTask, 0, 1);
  return 0;
}

void Spell0397FallTask(TaskNode*) {
  for (int i = 0; i < TargetCount(); ++i) {
    Spell0397TargetRecord& r = W.targets[i];
    if (r.startDelay > 0) {
      r.startDelay -= 1;
      continue;
    }
    if (r.framesLeft <= 0) continue;
    r.velocity.y += r.acceleration.y;
    r.position.y += r.velocity.y;
    r.framesLeft -= 1;
    OrbitAdvance(r);
    if (r.framesLeft == 0) {
      ActorMatrixSaveAt(i, nullptr);
      Host::CharacterSetReactive(TargetId(i), 1);
    }
    r.angles.x = WrapAngleOnce(r.angles.x + kFallSpin);
    r.angles.y = WrapAngleOnce(r.angles.y - kFallSpin);
    BuildMatrix(i, r, r.position);
  }
}

void Spell0397FollowTargetPoint16(PppInstance* p) {
  void* actor = BattleContextActorObject(p->userWord);
  ActorPoint(actor, kPointImpact, &p->translation);
}

void Spell0397TargetHit(PppInstance* p) {
  Host::BattleHit(Battle.caster, p->userWord, 0);
  Host::ResourceItemInstall(7, 3, Host::ResourceGetItem(&Package, 9, 0));
}

int Spell0397DropTargets(ScriptContext*) {
  TaskFree(W.targetTask);
  const bool finale = FadeWait.result != 0;
  for (int i = 0; i < TargetCount(); ++i) {
    Spell0397TargetRecord& r = W.targets[i];
    void* actor = TargetActor(i);
    const int32_t id = TargetId(i);
    Vec4 p;
    ActorPlace(actor, &p);
    const float h = Host::ActorGetHeightY(actor);
    r.position = Vec4{p.x, r.position.y - 200.0f, p.z, 1.0f};
    r.angles.x = Host::RandomFloatScaled(kPi);
    r.angles.y = Host::RandomFloatScaled(kPi);
    r.angles.z = 0.0f;
    r.scale = Vec4{1.0f, 1.0f, 1.0f, 0.0f};
    BuildMatrix(i, r, r.position);
    r.radiusStart = r.radiusEnd = 0.0f;
    r.velocity = Vec4{0.0f, -(r.position.y - h) / static_cast<float>(kFallFrames), 0.0f, 0.0f};
    r.acceleration = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    r.framesLeft = kFallFrames;
    const int32_t k = rand() % 11;
    r.startDelay = 20 + k;
    if (Active(i)) {
      PppInstance* hit = StrikeCreate(&W.impact[i], 0.3f, 2, 48 + k, 0, &Spell0397TargetHit);
      InstancePlace(hit, Vec4{p.x, h - 1.0f, p.z, 1.0f}, W.aimHeading);
      hit->userWord = id;
      InstanceCues(hit, &W.sounds[i], kImpactCues);
      if (finale) {
        PppInstance* f = StrikeCreate(&W.follow[i], 0.3f, 4, 20, 0, nullptr);
        f->angles.y = W.aimHeading;
        f->updateCallback = &Spell0397FollowTargetPoint16;
        f->userWord = i;
      }
      ScreenShakeStartCurve(&W.shakes[i], {{2.0f, 1.0f, 0.0f}, {2.0f, 1.0f, 0.0f}, 0.0666666701f, 15,
                                           kShakeRandomX | kShakeRandomY, 50 + k});
      Host::CharacterSetDrawParam(id, -1);
    } else {
      PppInstance* f = StrikeCreate(&W.follow[i], finale ? 0.3f : 0.0f, 4, 0, 20, &Spell0397TargetHit);
      Vec4 at;
      ActorPoint(actor, kPointImpact, &at);
      InstancePlace(f, at, W.aimHeading);
      f->userWord = id;
    }
  }
  W.targetTask = TaskStart(&Spell0397FallTask, 0, 1);
  ColorFadeStart(&W.restore, 20, 0.5f, 1.0f, 30);
  return 0;
}

// ---------------------------------------------------------------------------
// The caster, the glow and the screen.

int Spell0397ActionStart(ScriptContext*) {
  W.actionHandle = static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::CasterActionStart(Caster(), 0, 0, 0, 0, 0, 0)));
  return 0;
}

int Spell0397ActionRelease(ScriptContext*) {
  Host::CasterActionRelease(W.actionHandle);
  W.actionHandle = kNoAction;
  return 0;
}

int Spell0397MarkGroupB(ScriptContext*) {
  ForGroupNine([](int32_t id) { Host::CharacterMarkB(id); });
  return 0;
}

int Spell0397MarkGroupA(ScriptContext*) {
  ForGroupNine([](int32_t id) { Host::CharacterMarkA(id); });
  return 0;
}

// Waits until the host has cleared the mark of every member of group 9 but
// the caster.
int Spell0397WaitUnmarked(ScriptContext* context) {
  bool marked = false;
  ForGroupNine([&marked](int32_t id) {
    if (Host::CharacterIsMarked(id) != 0) marked = true;
  });
  if (!marked) context->state = kScriptRunning;
  return 0;
}

// The caster turns from its facing to the aim heading over 16 frames, the
// short way round.
int Spell0397TurnStep(ScriptContext*) {
  if (W.turnCountdown > 0) W.turnCountdown -= 1;
  const float f = W.facing;
  const float a = ShortWayEnd(f, W.aimHeading);
  const float d = static_cast<float>(W.turnCountdown) * 0.0625f;
  const float e = WrapAngleOnce((1.0f - d) * a + d * f);
  Host::ActorSetYaw(Caster(), WrapAngleOnce(kThreeHalfPi - e));
  return 0;
}

// The glow on bone 1 (x and z) for its first 192 frames, then drifting
// along the aim heading.
void Spell0397GlowFollow(PppInstance* p) {
  if (p->frame < kGlowFollowFrames) {
    Vec4 v;
    Host::ActorGetBonePosition(Caster(), 1, nullptr, &v);
    p->translation.x = v.x;
    p->translation.z = v.z;
    return;
  }
  const Vec4 step = AimTurned(Vec4{0.0f, 0.0f, -1.5f, 1.0f});
  Host::VecAdd(&p->translation, &p->translation, &step);
  p->translation.w = 1.0f;
}

int Spell0397GlowStart(ScriptContext*) {
  PppInstance* p = StrikeCreate(&W.glow, 0.04f, 0, 0, 0, nullptr);
  p->translation = W.casterStart;
  p->translation.y -= 0.5f;
  p->angles.y = W.aimHeading;
  p->updateCallback = &Spell0397GlowFollow;
  ColorFadeStart(&W.dim, 40, 1.0f, 0.5f, 0);
  return 0;
}

Vec4 AimOffset(float z) {
  const Vec4 o = AimTurned(Vec4{0.0f, 0.0f, z, 1.0f});
  return Vec4{W.aimPoint.x + o.x, W.aimPoint.y + o.y, W.aimPoint.z + o.z, 1.0f};
}

int Spell0397GlideStart(ScriptContext*) {
  W.glow.translation = AimOffset(130.0f);
  W.glideStart = W.glow.translation;
  W.glow.updateCallback = nullptr;
  W.glideCountdown = kGlideFrames;
  const Vec4 caster = AimOffset(105.0f);
  MovedActorSetPosition(&caster);
  return 0;
}

int Spell0397GlideStep(ScriptContext*) {
  if (W.glideCountdown > 0) W.glideCountdown -= 1;
  const float d = static_cast<float>(W.glideCountdown) / static_cast<float>(kGlideFrames), e = 1.0f - d;
  const float w = e * e * e * e + 0.99f * 4.0f * e * e * e * d + 0.9f * 4.0f * e * e * d * d +
                  0.5f * 4.0f * e * d * d * d;
  const Vec4& s = W.glideStart;
  W.glow.translation.x = s.x + (W.aimPoint.x - s.x) * w;
  W.glow.translation.z = s.z + (W.aimPoint.z - s.z) * w;
  return 0;
}

int Spell0397FinaleBurst(ScriptContext*) {
  Release(&W.glow);
  Vec4 at = W.aimPoint;
  at.y -= 0.5f;
  InstancePlace(StrikeCreate(&W.burst, 0.04f, 1, 0, 0, nullptr), at, W.aimHeading);
  InstancePlace(StrikeCreate(&W.finaleHit, 0.04f, 3, 0, 0, &HitEventAll), at, W.aimHeading);
  RgbaFadeTaskStart(&W.flash, RgbaFadeRecord{{255, 255, 255, 128}, {255, 255, 255, 0}, 0, 30, 30, 0, 0x48, {}});
  return 0;
}

int Spell0397FinaleFlash(ScriptContext*) {
  RgbaFadeTaskStart(&W.veilIn, RgbaFadeRecord{{0, 0, 0, 0}, {255, 255, 255, 128}, 0, 30, 30, 1, 0x48, {}});
  RgbaFadeTaskStart(&W.veilOut, RgbaFadeRecord{{255, 255, 255, 128}, {0, 0, 0, 0}, 31, 60, 60, 0, 0x48, {}});
  return 0;
}

int Spell0397FinaleRelease(ScriptContext*) {
  Release(&W.finaleHit);
  return 0;
}

SCRIPT(Spell0397Script,
       script::Cue(0, &Package, 0), script::SoundPlay(0, &Package, script::Halves(64, 256)),
       script::CommandListActor(kCasterArg, &GlobalCommandList, kOpeningList), script::Native(&Spell0397ActionStart),
       script::Wait(30),
       script::Native(&Spell0397MarkGroupB), script::Wait(30),
       script::GroupSetVisible(0), script::Native(&Spell0397GlowStart), script::SetHook(&Spell0397TurnStep),
       script::Wait(16),
       script::ClearHook(), script::Wait(200),
       script::Native(&Spell0397ActionRelease), script::ActorSetVisible(kCasterArg, 0), script::GroupSetVisible(1),
       script::Native(&Spell0397GlideStart), script::SetHook(&Spell0397GlideStep), script::Wait(80),
       script::Native(&Spell0397LiftTargets), script::Wait(40),
       script::ClearHook(), script::Wait(90),
       script::Native(&FadeWaitStart), script::WaitNative(&FadeWaitStep), script::Native(&FadeWaitEnd),
       script::BranchIf(&FadeWaitFailed, "alternative"),
       script::Cue(0, &Package, 1), script::SoundPlay(1, &Package, script::Halves(64, 256)),
       script::ActorSetVisible(kCasterArg, 1), script::CommandListActor(kCasterArg, &GlobalCommandList, kFinaleList),
       script::Wait(90),
       script::Native(&Spell0397FinaleBurst), script::Wait(60),
       script::Native(&Spell0397FinaleFlash), script::Wait(31),
       script::Native(&Spell0397FinaleRelease),
       script::CommandListActor(kCasterArg, &GlobalCommandList, kClosingList),
       script::Native(&Spell0397DropTargets), script::Wait(20),
       script::Native(&Spell0397MarkGroupA), script::Wait(55),
       script::WaitNative(&Spell0397WaitUnmarked), script::End(),
       script::Label("alternative"),
       script::Cue(0, &Package, 2), script::SoundPlay(2, &Package, script::Halves(64, 256)),
       script::ActorSetVisible(kCasterArg, 1), script::CommandListActor(kCasterArg, &GlobalCommandList, kClosingList),
       script::Wait(100),
       script::Native(&Spell0397DropTargets), script::Wait(20),
       script::Native(&Spell0397MarkGroupA), script::Wait(55),
       script::WaitNative(&Spell0397WaitUnmarked), script::End());

// ---------------------------------------------------------------------------
// Set-up and the two frame tasks.

// The mean position of host group 19; the caster's start when the group is
// empty.
void Spell0397GroupCentre(Vec4* out) {
  int32_t n = 0;
  const uint8_t* ids = static_cast<const uint8_t*>(Host::BattleGetCharacterList(19, &n));
  if (ids == nullptr || n <= 0) {
    *out = W.casterStart;
    return;
  }
  Vec4 sum = {0.0f, 0.0f, 0.0f, 1.0f};
  for (int32_t i = 0; i < n; ++i) {
    Vec4 p;
    ActorPlace(Host::CharacterGetActor(ids[i]), &p);
    sum.x += p.x;
    sum.y += p.y;
    sum.z += p.z;
  }
  const float count = static_cast<float>(n);
  *out = Vec4{sum.x / count, sum.y / count, sum.z / count, 1.0f};
}

void Spell0397SceneSetup() {
  ActorPlace(Caster(), &W.casterStart);
  W.facing = InstanceFacing(Caster());
  const int32_t scene = Host::BattleGetSceneId();
  bool listed = false;
  for (int i = 0; kScenes[i] != -1; ++i)
    if (kScenes[i] == scene) listed = true;
  if (listed && Battle.targetCount > 0)
    ActorPoint(TargetActor(0), kPointImpact, &W.aimPoint);
  else
    Spell0397GroupCentre(&W.aimPoint);
  W.aimPoint.y = W.casterStart.y;
  W.aimHeading = DirectionFacing(W.aimPoint.x - W.casterStart.x, W.aimPoint.z - W.casterStart.z);
  W.turnCountdown = kTurnFrames;
  W.actionHandle = kNoAction;
  W.done = 0;
  GlobalCommandList.ended = 1;
  FadeWait.hook = -1;
}

void Spell0397TimelineTask(TaskNode* node) {
  const int script = ScriptVmRunGlobal();
  if (Host::EffectOnHold() != 0) return;
  const int list = CommandListStepGlobal();
  if (script != 0 && list != 0) {
    W.done = 1;
    Host::ScreenSetOverlayActive(0);
    TaskFree(node);
  }
}

void Spell0397EndWatchTask(TaskNode*) {
  if (Host::EffectOnHold() != 0) return;
  StandardEndWatchFor(W.done);
}

void Spell0397OnLoaded() {
  OnLoadedBindPrograms(Work);
  Spell0397SceneSetup();
  ScriptStart(&GlobalScript, Spell0397Script.First());
  Host::SceneFlagsSet(4);
  TaskStart(&Spell0397TimelineTask, 0, 1);
  TaskStart(&Spell0397EndWatchTask, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0397OnLoaded);
