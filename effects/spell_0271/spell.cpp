// Effect 0271: the caster runs three motions while the scene dims toward
// violet and a program rides a point far out from one of its bones; from
// the 50th frame eight shots leave that point one after another at random
// intervals and fly along S-shaped curves to scattered points around the
// first target, each trailing sprites and making an impact on arrival; after
// the last launch a large burst at the target lands the hit on all targets
// with a sound, and the scene colour returns.
#include <stdlib.h>

#include "effects/families/on_loaded/on_loaded.h"
#include "effects/spell_0271/trail.h"
#include "frame/fmath.h"
#include "fxlib/sprites.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 271, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV,
    ppp::pppRandUpFV, ppp::pppRandIV, ppp::pppSMatrix, ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix,
    ppp::pppDrawMatrixFront, ppp::pppKeDMat, ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppDrawMdlTs3,
    ppp::pppDrawShapeX, ppp::pppKeShpDtt, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd5);
// Program 0 at the caster's bone, 1 the burst, 2 a shot's impact.
constexpr uint16_t kLifetimes[] = {150, 40, 20};
ON_LOADED_RESOURCES(kPrograms, 3, kLifetimes, PackageCounts({{6, 2}, {9, 2}}));

constexpr int32_t kStepAreaSize = 0x100000;
constexpr int32_t kScratchSize = 0x40000;
constexpr int kShots = 8;
constexpr int32_t kFlight = 30;
constexpr int32_t kFirstLaunch = 50;
constexpr int32_t kBone = 24;
constexpr Vec4 kBoneOffset = {-2000.0f, 0.0f, 0.0f, 1.0f};
constexpr float kSpread = 1.4137167f;  // 0.45 pi

constexpr CommandItem kCasterItems[] = {
    {178, kCmdWaitMotion}, {179, 120}, {180, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kBurstCues[] = {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

struct Spell0271Shot {
  Vec4 start, control1, control2, end;
  PppInstance impact;
  SpriteTrail trail;
  int32_t life;  // runs of flight left; -1 after the impact
};

struct Spell0271State {
  Spell0271Shot shots[kShots];
  ColorFadeRecord dimming;
  ColorFadeRecord back;
  SoundCueRecord burstCue;
  float facing;
  int32_t countdown;
  int32_t shotsLeft;
};

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};
alignas(16) constinit uint8_t Scratch[kScratchSize] = {};
constinit Spell0271State State = {};
constinit PppInstance CasterInstance = {};
constinit PppInstance Burst = {};

int32_t TrailTexture() { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(&Package, 9, 1))); }

void LaunchPoint(Vec4* out) {
  Vec4 offset = kBoneOffset;
  Host::ActorGetBonePosition(Battle.casterObject, kBone, &offset, out);
  out->w = 1.0f;
}

void Spell0271BoneFollow(PppInstance* p) { LaunchPoint(&p->translation); }

Vec4 Turned(const Mat4& m, const Vec4& v) {
  Vec4 out;
  Host::VecTransform(&out, &m, &v);
  return out;
}

void Spell0271ShotTask(TaskNode* node) {
  Spell0271Shot& s = State.shots[node->data];
  if (s.life > 0) s.life -= 1;
  const float d = s.life > 0 ? static_cast<float>(s.life) / static_cast<float>(kFlight) : 0.0f;
  const float e = 1.0f - d;
  const float w0 = e * e * e, w1 = 3.0f * d * e * e, w2 = 3.0f * d * d * e, w3 = d * d * d;
  const Vec4 p = {w0 * s.end.x + w1 * s.control2.x + w2 * s.control1.x + w3 * s.start.x,
                  w0 * s.end.y + w1 * s.control2.y + w2 * s.control1.y + w3 * s.start.y,
                  w0 * s.end.z + w1 * s.control2.z + w2 * s.control1.z + w3 * s.start.z, 1.0f};
  Mat4 n;
  Host::MatIdentity(&n);
  n.m[0] = n.m[5] = n.m[10] = 0.12f;
  if (s.life == 0) {
    PppInstance* impact = PppInstanceCreateWithCallback(&s.impact, 0.15f, 2, 0, 0, nullptr);
    InstancePlace(impact, s.end, State.facing);
    s.life = -1;
  }
  if (s.life <= 0) {
    if (s.trail.spriteCount == 0) {
      TaskFree(node);
      return;
    }
    s.trail.spriteCount -= 1;
  }
  Spell0271TrailDraw(&s.trail, &n, &p);
}

void Spell0271Launch(int k, void* target) {
  Spell0271Shot& s = State.shots[k];
  SpriteTrailInit(&s.trail, TrailTexture());
  s.trail.spriteCount = kSpell0271TrailSprites;
  s.trail.spacing = 1.5f;
  s.trail.tailScale = 0.7f;
  LaunchPoint(&s.start);

  ActorMiddle(target, &s.end);
  s.end.y += Host::RandomFloatScaled(5.0f);
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateY(&m, &m, WrapAngleOnce(State.facing + Host::RandomFloatScaled(kSpread)));
  const Vec4 spread = Turned(m, Vec4{0.0f, 0.0f, 1.0f + Host::RandomFloatUpTo(2.0f), 1.0f});
  s.end.x += spread.x;
  s.end.z += spread.z;
  const float limit = Host::ActorGetHeightY(target) + 5.0f;

  Host::MatIdentity(&m);
  Host::MatRotateZ(&m, &m, Host::RandomFloatScaled(kHalfPi));
  Host::MatRotateY(&m, &m, DirectionFacing(s.end.x - s.start.x, s.end.z - s.start.z));
  const Vec4 bend = Turned(m, Vec4{0.0f, Host::RandomFloatScaled(40.0f), 0.0f, 1.0f});
  Vec4 a, b;
  Host::VecLerp(&a, &s.start, &s.end, 0.33f);
  Host::VecLerp(&b, &s.start, &s.end, 0.66f);
  s.control1 = Vec4{a.x + bend.x, a.y + bend.y, a.z + bend.z, 1.0f};
  s.control2 = Vec4{b.x - bend.x, b.y - bend.y, b.z - bend.z, 1.0f};
  if (s.control1.y > limit) s.control1.y = limit;
  if (s.control2.y > limit) s.control2.y = limit;
  s.life = kFlight;
  TaskStart(&Spell0271ShotTask, static_cast<uint32_t>(k), 0);
}

void Spell0271LaunchTask(TaskNode* node) {
  State.countdown -= 1;
  if (State.countdown > 0) return;
  void* target = BattleContextActorObject(0);
  State.shotsLeft -= 1;
  Spell0271Launch(State.shotsLeft, target);
  State.countdown = rand() % 6 + 1;
  if (State.shotsLeft > 0) return;

  PppInstance* burst = PppInstanceCreateWithCallback(&Burst, 0.18f, 1, 35, 0, &HitEventAll);
  Vec4 at;
  ActorPlace(target, &at);
  at.y -= 3.0f;
  InstancePlace(burst, at, State.facing);
  InstanceCues(burst, &State.burstCue, kBurstCues);
  ColorFadeStart(&State.back, 16, 0.5f, 1.0f, 60);
  State.back.from.x = State.back.from.z = 0.7f;
  TaskFree(node);
}

// The end watch of the command list and the programs; the trails' keyed
// sprites are released when the countdown starts.
void Spell0271EndWatch(TaskNode* node) {
  if (OnLoadedListAndProgramsDone() == 0) return;
  OnLoadedCountdown(node);
  Spell0271TrailRelease(TrailTexture());
}

void Spell0271OnLoaded() {
  EffectSpriteWorkBuffer = Scratch;
  OnLoadedBindPrograms(Work);
  void* caster = Battle.casterObject;
  PppInstance* c = PppInstanceCreateWithCallback(&CasterInstance, 0.055f, 0, 30, 0, nullptr);
  Vec4 at;
  ActorPlace(caster, &at);
  InstancePlace(c, at, InstanceFacing(caster));
  c->updateCallback = &Spell0271BoneFollow;

  void* target = BattleContextActorObject(0);
  Vec4 t = at;
  if (target != nullptr) ActorPlace(target, &t);
  State.facing = DirectionFacing(at.x - t.x, at.z - t.z);
  State.countdown = kFirstLaunch;
  State.shotsLeft = kShots;

  ColorFadeStart(&State.dimming, 60, 1.0f, 0.5f, 0);
  State.dimming.to.x = State.dimming.to.z = 0.7f;
  Host::SceneFlagsSet(4);
  Host::SoundPlay(Host::ResourceGetItem(&Package, 6, 0), 64, 256);
  CommandListBind(kCasterItems);
  SpriteDrawParamsResetStart();
  // Without a target there is nothing to shoot at: the colour comes back as
  // after a volley.
  if (target != nullptr) {
    TaskStart(&Spell0271LaunchTask, 0, 0);
  } else {
    ColorFadeStart(&State.back, 16, 0.5f, 1.0f, 60);
    State.back.from.x = State.back.from.z = 0.7f;
  }
  TaskStart(&Spell0271EndWatch, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0271OnLoaded);
