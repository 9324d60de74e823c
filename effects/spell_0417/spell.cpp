// Effect 0417: the caster runs three motions while the scene dims to half;
// a program starts at a bone of the caster and, from the same frame on, a
// stream of sparks pours from that bone in a widening cone for 89 frames.
// Every target gets an impact program, started once the sparks have had time
// to cross to the farthest target, whose start lands the hit on it. The
// scene colour comes back afterwards.
#include <stdlib.h>

#include "effects/families/on_loaded/on_loaded.h"
#include "effects/spell_0417/spark_pool.h"
#include "frame/fmath.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/sprites.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 417, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV,
    ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppParMatrix, ppp::pppDrawMatrix,
    ppp::pppDrawMatrixFront, ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppDrawMdl3, ppp::pppDrawMdlTs3,
    ppp::pppDrawShapeX, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd5);
// Program 0 at the caster, 1 at each target; the handle list's entries 1
// and 2 are the textures of the second and third spark kinds.
constexpr uint16_t kLifetimes[] = {120, 30, 30};
ON_LOADED_RESOURCES(kPrograms, 3, kLifetimes, PackageCounts({{6, 2}, {9, 3}}));

constexpr int32_t kWorkSize = 0x80000;
constexpr int32_t kScratchSize = 0x40000;
constexpr int32_t kBone = 11;
constexpr int32_t kCasterDelay = 29;
constexpr int32_t kEmissions = 89;
constexpr int32_t kConeRamp = 60;
constexpr int32_t kFadeFrames = 32;
constexpr int32_t kReturnDelay = 117;
constexpr int32_t kHitDelay = 73;
constexpr int32_t kTextureKinds = 3;

constexpr CommandItem kCasterItems[] = {
    {184, kCmdWaitMotion}, {185, 89}, {186, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kCasterCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kTargetCues[] = {{kCuePlayAt, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

struct Spell0417State {
  int32_t travel;     // frames the sparks take to the farthest target
  int32_t lead;       // frames before the first emission
  int32_t emissions;  // emissions left
  int32_t ramp;       // emissions left until the cone is widest
};

constinit OnLoadedWork<kWorkSize> Work = {};
alignas(16) constinit uint8_t Scratch[kScratchSize] = {};
constinit PppInstance CasterInstance = {};
constinit SoundCueRecord CasterCue = {};
constinit PppInstance TargetInstances[kMaxTargets] = {};
constinit SoundCueRecord TargetCues[kMaxTargets] = {};
constinit ColorFadeRecord Dimming = {};
constinit ColorFadeRecord Return = {};
constinit Spell0417State State = {};

// The texture of spark kind 1, 2 or 3.
int32_t Texture(int kind) {
  if (kind == 1) return static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(&Package, 9, 0)));
  return PppManagerSpriteItem(kind - 1);
}

void Spell0417BoneSnap(PppInstance* p) {
  Host::ActorGetBonePosition(Battle.casterObject, kBone, nullptr, &p->translation);
  p->translation.w = 1.0f;
}

void Spell0417CasterStart(PppInstance* p) {
  Host::ResourceItemInstall(7, 0, Host::ResourceGetItem(&Package, 9, 2));
  p->updateCallback = nullptr;
}

struct SparkKind {
  int kind;
  float speed, speedRange;
  float accelerationY;
  float sizeScale, sizeRange;
  uint8_t sizeFade;
  float depthOffset;
  float floorPerSize;  // floor = this x size scale, or kNoFloor
  int32_t endsWithAnimation;
};
constexpr float kNoFloor = 1000.0f;
constexpr SparkKind kKinds[] = {
    {1, 6.0f, 1.5f, 0.0f, 0.3f, 1.0f, 1, -5.0f, -18.0f, 0},
    {2, 4.8f, 1.0f, 0.0f, 0.7f, 1.0f, 1, -5.0f, -10.0f, 0},
    {3, 16.8f, 1.0f, 0.2f, 0.01f, 0.5f, 0, 0.0f, 0.0f, 1},
};

// One spark of a kind from `origin` along M; false when the pool is full.
bool Emit(const SparkKind& k, const Mat4& m, const Vec4& origin) {
  Spell0417Spark* s = Spell0417SparkAlloc();
  if (s == nullptr) return false;
  s->anim = SpriteAnimState{Texture(k.kind), 1, -1, kSpriteTimerStep};
  const Vec4 ahead = {0.0f, 0.0f, k.speed + Host::RandomFloatScaled(k.speedRange), 0.0f};
  Vec4 v;
  Host::VecTransform(&v, &m, &ahead);
  s->velocity[0] = v.x;
  s->velocity[1] = v.y;
  s->velocity[2] = v.z;
  s->acceleration = Vec4{0.0f, k.accelerationY, 0.0f, 1.0f};
  if (k.kind == 1) {
    s->headColor[2] = 96;
    s->headColor[3] = static_cast<uint8_t>(32 + rand() % 65);
  }
  s->tailColor[3] = 0;
  s->sizeScale = k.sizeScale * (1.0f + Host::RandomFloatUpTo(k.sizeRange));
  if (k.sizeFade != 0) {
    s->sizeStart = 0.1f;
    s->sizeEnd = 1.0f;
    s->sizeFadeTotal = 10;
    s->sizeFadeCounter = 0;
  }
  s->depthOffset = k.depthOffset;
  s->floor = k.floorPerSize != 0.0f ? k.floorPerSize * s->sizeScale : kNoFloor;
  s->endsWithAnimation = k.endsWithAnimation;
  s->position = origin;
  s->roll = Host::RandomFloatScaled(kPi);
  s->hold = static_cast<float>(State.travel);
  s->colorFadeTotal = 8;
  s->delay = 0;
  return true;
}

void Spell0417Emitter() {
  if (State.lead > 0) {
    State.lead -= 1;
    return;
  }
  if (State.emissions == 0) return;
  State.emissions -= 1;
  if (State.ramp > 0) State.ramp -= 1;
  const float f = static_cast<float>(State.ramp) / static_cast<float>(kConeRamp);
  const float cone = (1.0f - f) * (kPi / 4.0f) + f * (kPi / 10.0f);

  Vec4 origin;
  Host::ActorGetBonePosition(Battle.casterObject, kBone, nullptr, &origin);
  origin.w = 1.0f;
  const float pitch = WrapAngleOnce(Host::RandomFloatUpTo(kPi / 20.0f) + Host::RandomFloatScaled(kPi / 20.0f));
  const float heading =
      WrapAngleOnce(WrapAngleOnce(InstanceFacing(Battle.casterObject) + Host::RandomFloatScaled(cone)) + kPi);
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, pitch);
  Host::MatRotateY(&m, &m, heading);
  const SparkKind* order[] = {&kKinds[0], &kKinds[1], &kKinds[0], &kKinds[1], &kKinds[2]};
  for (const SparkKind* k : order)
    if (!Emit(*k, m, origin)) return;
}

void Spell0417MainTask(TaskNode* node) {
  Spell0417Emitter();
  const int programs = PppUpdateAll();
  const int list = CommandListStepGlobal();
  if (programs != 1 || list != 1 || SparkPool.liveCount != 0 || Return.framesLeft != 0) return;
  OnLoadedCountdown(node);
  // Every spark index may have been drawn with each of the three textures.
  for (int kind = 1; kind <= kTextureKinds; ++kind) {
    void* model = Host::HandleResolve(Texture(kind));
    for (int32_t i = 0; i < kSpell0417Sparks; ++i) SpritePrimRelease(model, i);
  }
}

void Spell0417OnLoaded() {
  EffectSpriteWorkBuffer = Scratch;
  OnLoadedBindPrograms(Work);
  void* caster = Battle.casterObject;
  PppInstance* c = PppInstanceCreateWithCallback(&CasterInstance, 0.03f, 0, kCasterDelay, 0, &Spell0417CasterStart);
  Vec4 at;
  ActorMiddle(caster, &at);
  InstancePlace(c, at, InstanceFacing(caster));
  c->offset.z = -0.5f;
  c->updateCallback = &Spell0417BoneSnap;
  InstanceCues(c, &CasterCue, kCasterCues);

  Vec4 from;
  ActorPlace(caster, &from);
  float farthest = 0.0f;
  for (int i = 0; i < Battle.targetCount && i < kMaxTargets; ++i) {
    Vec4 t;
    ActorPlace(BattleContextActorObject(i), &t);
    const float dx = t.x - from.x, dy = t.y - from.y, dz = t.z - from.z;
    const float d = FSqrt(dx * dx + dy * dy + dz * dz);
    if (d > farthest) farthest = d;
  }
  State.travel = static_cast<int32_t>(farthest / 6.0f);

  // Every target the host names gets its impact and its hit.
  for (int i = 0; i < Battle.targetCount && i < kMaxTargets; ++i) {
    void* actor = BattleContextActorObject(i);
    PppInstance* p = PppInstanceCreateWithCallback(&TargetInstances[i], 0.2f, 1,
                                                   State.travel + kHitDelay + rand() % 10, 0, &HitEventTarget);
    Vec4 t;
    ActorMiddle(actor, &t);
    InstancePlace(p, t, DirectionFacing(from.x - t.x, from.z - t.z));
    p->userWord = BattleContextActorIndex(i);
    InstanceCues(p, &TargetCues[i], kTargetCues);
  }

  ColorFadeStart(&Dimming, kFadeFrames, 1.0f, 0.5f, 0);
  ColorFadeStart(&Return, kFadeFrames, 0.5f, 1.0f, State.travel + kReturnDelay);
  Host::SceneFlagsSet(4);
  State.emissions = kEmissions;
  State.lead = kCasterDelay;
  State.ramp = kConeRamp;
  CommandListBind(kCasterItems);
  SpriteDrawParamsResetStart();
  Spell0417SparkPoolInit();
  TaskStart(&Spell0417MainTask, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0417OnLoaded);
