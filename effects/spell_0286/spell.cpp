// Effect 0286: three sprite objects, each with a particle program and a
// short ribbon, fly in straight lines from a point in front of and above the
// caster toward the first target. The main object hits all targets where it
// arrives; the two side objects fly toward random points around the target
// and, where they come down inside the battle floor's box, land there with a
// splash program. Every landing or arrival throws a splash sprite that falls
// and bounces on the floor while it stays inside the box. The caster plays
// motion 178 meanwhile.
//
// Frames counted from the set-up: object 0 shown on 5, object 1 on 7,
// object 2 on 9, each moving 10 units a frame from the next frame on.
#include <stdlib.h>

#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/sprite_ring.h"
#include "fxlib/sprites.h"
#include "fxlib/trail_ribbon.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 286, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {40, 30, 30};
ON_LOADED_RESOURCES(kPrograms, 3, kLifetimes, PackageCounts({{2, 1}, {3, 3}, {6, 1}, {9, 1}}));

constexpr int kObjects = 3;
constexpr int32_t kScratchSize = 0x10000;
constexpr int32_t kRibbonSprites = 8;
constexpr float kSpeed = 10.0f;
// The arrival test allows for rounding: a landed object, whose destination
// lies one step ahead, arrives on its next step.
constexpr float kArrivalTolerance = 0.001f;
constexpr float kSplashFloor = -0.5f;

constexpr float kStartHeights[] = {0.0f, 3.0f, 6.0f, 9.0f, 12.0f};
constexpr CommandItem kCasterItems[] = {{178, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

constexpr uint16_t kObjectRibbon = 0x0001;
constexpr uint16_t kObjectHidden = 0x0002;
constexpr uint16_t kObjectEnded = 0x8000;

struct Spell0286Object;
using ObjectRoutine = void (*)(Spell0286Object*);

struct Spell0286Object {
  SpriteAnimState sprite;
  Vec4 position;
  uint8_t color[4];
  float spriteScale;
  TrailRibbon ribbon;
  Vec4 destination;
  Vec4 velocity;
  ObjectRoutine landingCallback;  // after every move
  ObjectRoutine arrivalCallback;  // once on arrival
  float speed;
  float ribbonScale;
  int32_t startDelay;  // -1 once it moves
  int32_t splashSlot;
  uint16_t flags;
};

constinit OnLoadedWork<kPppWorkSize> Work = {};
alignas(16) constinit uint8_t Scratch[kScratchSize] = {};
constinit Spell0286Object Objects[kObjects] = {};
constinit PppInstance Launch[kObjects] = {};
constinit PppInstance HitInstance = {};
constinit PppInstance Splash[2] = {};
constinit BounceSprite Splashes[3] = {};
constinit SoundCueRecord Cues = {};

int32_t SpriteItem() { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(&Package, 9, 0))); }

void Spell0286ObjectDraw(Spell0286Object* o, const Mat4* matrix) {
  SpriteDrawParams& params = EffectSpriteParams;
  for (int i = 0; i < 4; ++i) params.color[i] = o->color[i];
  Mat4 w = *matrix;
  for (int k = 0; k < 12; ++k) w.m[k] *= o->spriteScale;
  Mat4 view;
  Host::CameraGetViewMatrix(&view);
  Host::VecTransform(reinterpret_cast<Vec4*>(&w.m[12]), &view, &o->position);
  params.matrix = &w;
  params.depthMatrix = nullptr;
  SpriteDraw(&o->sprite, SpriteAnimStep(&o->sprite), &params, 0);
}

void Spell0286SplashBoxCheck(BounceSprite* b) {
  if (b->position.x <= -55.0f || b->position.x >= 55.0f || b->position.z <= -91.0f) {
    b->bounceFlags |= kBounceNoGround;
    b->updateCallback = nullptr;
  }
}

void Spell0286SplashSpawn(Spell0286Object* o) {
  BounceSprite* b = BounceSpriteAlloc();
  if (b == nullptr) return;
  b->anim = SpriteAnimState{SpriteItem(), 1, -1, kSpriteTimerStep};
  b->position = o->destination;
  if (b->position.y >= kSplashFloor) b->position.y = kSplashFloor;
  b->updateCallback = &Spell0286SplashBoxCheck;
  const float share = Host::RandomFloatScaled(0.02f) + 0.3f;
  b->velocity[0] = share * o->velocity.x;
  b->velocity[2] = share * o->velocity.z;
  b->velocity[1] = Host::RandomFloatScaled(0.2f) - 3.8f;
  b->fallSpeed = 0.0f;
  b->fallStep = Host::RandomFloatScaled(0.01f) + 0.5f;
  b->bounceFactor = 2.0f;
  b->slideFactor = 0.9f;
  b->groundY = kSplashFloor;
  b->spin = 0.0f;
  b->spinSpeed = 0.0f;
  b->scale = 0.07f;
  b->lifetime = 16;
  b->colorFrames = 16;
  b->colorTo[3] = 0;
  b->bounceFlags = 0;
}

void Spell0286FloorLanding(Spell0286Object* o) {
  Vec4& p = o->position;
  if (!(p.x > -55.0f && p.x < 55.0f && p.z > -91.0f && p.y >= 0.0f)) return;
  o->flags |= kObjectHidden;
  if (o->velocity.y != 0.0f) {
    const float k = p.y / o->velocity.y;
    p.x -= o->velocity.x * k;
    p.z -= o->velocity.z * k;
  }
  p.y = 0.0f;
  o->destination = p;
  PppInstance* s = StrikeCreate(&Splash[o->splashSlot], 0.1f, 2, 0, 0, nullptr);
  InstancePlace(s, o->destination);
  o->landingCallback = nullptr;
  Spell0286SplashSpawn(o);
}

void Spell0286TargetArrival(Spell0286Object* o) {
  StrikeCreate(&HitInstance, 0.1f, 1, 0, 0, &HitEventAll);
  Host::VecCopy(&HitInstance.translation, &o->destination);
  Spell0286SplashSpawn(o);
}

void Spell0286RibbonFadeTask(TaskNode* node) {
  Spell0286Object* o = TaskData<Spell0286Object>(node);
  // Once the end watch has given the ribbon back it is not drawn again.
  if (o->ribbon.spriteCount > 0 && (o->flags & kObjectRibbon) != 0) {
    o->ribbon.spriteCount = static_cast<int32_t>(static_cast<float>(o->ribbon.spriteCount) * 0.5f);
    const Mat4 m = TrailScaleMatrix(o->ribbonScale);
    TrailRibbonDraw(&o->ribbon, &m, &o->destination);
  } else {
    o->flags |= kObjectEnded;
    TaskFree(node);
  }
}

void Spell0286ObjectTask(TaskNode* node) {
  Spell0286Object* o = TaskData<Spell0286Object>(node);
  if (o->startDelay > 0) {
    o->startDelay -= 1;
    return;
  }
  Vec4 next = o->position;
  if (o->startDelay != 0) Host::VecAdd(&next, &o->position, &o->velocity);
  Vec4 d;
  Host::VecSub(&d, &next, &o->destination);
  const float dist = FSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (dist > o->speed + kArrivalTolerance) {
    if (o->startDelay == 0)
      o->startDelay = -1;
    else
      o->position = next;
    if (o->landingCallback != nullptr) o->landingCallback(o);
    if ((o->flags & kObjectHidden) == 0) {
      Mat4 m;
      Host::MatIdentity(&m);
      Spell0286ObjectDraw(o, &m);
    }
  } else {
    o->position = o->destination;
    if (o->arrivalCallback != nullptr) o->arrivalCallback(o);
    if ((o->flags & kObjectRibbon) == 0) {
      o->flags |= kObjectEnded;
      TaskFree(node);
      return;
    }
    node->owner->callback = &Spell0286RibbonFadeTask;
  }
  if ((o->flags & kObjectRibbon) != 0) {
    const Mat4 m = TrailScaleMatrix(o->ribbonScale);
    TrailRibbonDraw(&o->ribbon, &m, &o->position);
  }
}

void Spell0286ObjectInit(Spell0286Object* o) {
  o->sprite = SpriteAnimState{SpriteItem(), 1, -1, kSpriteTimerStep};
  o->flags = kObjectRibbon;
  for (uint8_t& c : o->color) c = 0x80;
  o->spriteScale = 0.07f;
  o->ribbonScale = 0.07f;
  TrailRibbonInit(&o->ribbon, SpriteItem(), &o->position);
  for (int i = 0; i < 3; ++i) {
    o->ribbon.colorHead[i] = 0x80;
    o->ribbon.colorTail[i] = 0x80;
  }
  o->ribbon.colorHead[3] = 0x40;
  o->ribbon.colorTail[3] = 0x00;
  o->ribbon.scaleTail = 0.8f;
  o->ribbon.spacing = 3.0f;
  o->ribbon.spriteCount = kRibbonSprites;
  // Aimed from its position at its destination.
  const float dx = o->destination.x - o->position.x, dy = o->destination.y - o->position.y,
              dz = o->destination.z - o->position.z;
  const float pitch = FAtan2(dy, FSqrt(dx * dx + dz * dz));
  Mat4 aim;
  Host::MatIdentity(&aim);
  Host::MatRotateX(&aim, &aim, pitch);
  Host::MatRotateY(&aim, &aim, DirectionFacing(dx, dz));
  const Vec4 ahead = {0.0f, 0.0f, -kSpeed, 0.0f};
  Host::VecTransform(&o->velocity, &aim, &ahead);
  o->speed = kSpeed;
  TaskStart(&Spell0286ObjectTask, TaskWord(o), 0);
}

void Spell0286EndWatch(TaskNode* node) {
  const int c = CommandListStepGlobal();
  const int p = PppUpdateAll();
  if (p != 1 || c != 1) return;
  OnLoadedCountdown(node);
  BounceSpritePoolRelease();
  for (Spell0286Object& o : Objects) {
    o.velocity = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    o.position = o.destination;
    o.flags = static_cast<uint16_t>(o.flags & ~kObjectRibbon);
    o.landingCallback = nullptr;
    o.arrivalCallback = nullptr;
    TrailRibbonRelease(&o.ribbon, kRibbonSprites);
  }
}

// Turned about y by the caster's heading.
Vec4 Turned(const Vec4& v, float heading) {
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateX(&turn, &turn, 0.0f);
  Host::MatRotateY(&turn, &turn, heading);
  Vec4 out;
  Host::VecTransform(&out, &turn, &v);
  return out;
}

// A launch program at the start point, raised by a height of the table.
void LaunchAt(int k, const Vec4& start, float heading, int32_t delay) {
  PppInstance* p = StrikeCreate(&Launch[k], 0.12f, 0, delay, 0, nullptr);
  InstancePlace(p, start, heading);
  p->translation.y += kStartHeights[rand() % 5];
  Objects[k].position = p->translation;
}

void Spell0286OnLoaded() {
  EffectSpriteWorkBuffer = Scratch;
  OnLoadedBindPrograms(Work);
  const float heading = InstanceFacing(Battle.casterObject);
  Vec4 start;
  ActorPlace(Battle.casterObject, &start);
  start.y -= 40.0f;
  const Vec4 o = Turned(Vec4{0.0f, 0.0f, -13.0f, 1.0f}, heading);
  Host::VecAdd(&start, &start, &o);
  start.w = 1.0f;

  // Without a target there is nothing to fly to: only the caster's motion.
  if (void* target = BattleContextActorObject(0)) {
    LaunchAt(0, start, heading, 4);
    InstanceCues(&Launch[0], &Cues, kCues);
    Spell0286Object& main = Objects[0];
    ActorMiddle(target, &main.destination);
    main.landingCallback = nullptr;
    main.arrivalCallback = &Spell0286TargetArrival;
    main.startDelay = 4;
    main.splashSlot = 0;
    Spell0286ObjectInit(&main);
    for (int i = 0; i < 2; ++i) {
      LaunchAt(i + 1, start, heading, 6 + 2 * i);
      Spell0286Object& side = Objects[i + 1];
      Vec4 d;
      ActorPlace(target, &d);
      d.y = Host::ActorGetHeightY(target);
      const float rx = Host::RandomFloatScaled(15.0f);
      const float rz = 5.0f - Host::RandomFloatUpTo(40.0f);
      const Vec4 r = Turned(Vec4{rx, 10.0f, rz, 1.0f}, heading);
      Host::VecAdd(&side.destination, &d, &r);
      side.destination.w = 1.0f;
      side.landingCallback = &Spell0286FloorLanding;
      side.arrivalCallback = nullptr;
      side.startDelay = 6 + 2 * i;
      side.splashSlot = i;
      Spell0286ObjectInit(&side);
    }
  }
  CommandListBind(kCasterItems);
  SpriteDrawParamsResetStart();
  BounceSpritePoolInit(Splashes, 3);
  TaskStart(&Spell0286EndWatch, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0286OnLoaded);
