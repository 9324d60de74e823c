// Effect 0367: a 416-frame script on the fixed character 20 in the alternate
// actor mode, with no targets. From frame 100 two emitters (program 2) ride
// on the actor's model part 2 at mirrored offsets; from 160 to 385 sprite
// bursts spring from four numbered points of the actor whenever its motion
// stands at frame 2 or frame 8; program 4 starts at the world origin at 356
// and program 0 at the actor at 416, when the script ends. The end is
// reported from the fourth call after the last program has finished.
#include <stdlib.h>

#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/script_writer.h"
#include "fxlib/sprite_ring.h"
#include "fxlib/sprites.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 367, .start = OnLoadedStart::B};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {40, 30, 120, 30, 40};
ON_LOADED_RESOURCES(kPrograms, 5, kLifetimes, PackageCounts({{9, 2}}));

constexpr int32_t kActorCharacter = 20;
constexpr int32_t kStepAreaSize = 0x100000;
constexpr int32_t kDrawBufferSize = 0x20000;
constexpr int kRingRecords = 256;
constexpr int32_t kFollowPart = 2;

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};
alignas(16) constinit uint8_t DrawBuffer[kDrawBufferSize] = {};
constinit SpriteRingRecord RingRecords[kRingRecords] = {};
constinit PppInstance SideA = {}, SideB = {}, OriginInstance = {}, ActorInstance = {};

void* Actor() { return Battle.casterObject; }

void Spell0367PartFollowCallback(PppInstance* p) {
  Host::CharacterAttachPart(Actor(), kFollowPart, 0, &p->matrix);
  p->matrixMode = kPppMatrixRows;
  p->translation = Vec4{p->matrix.m[12], p->matrix.m[13], p->matrix.m[14], p->matrix.m[15]};
}

int Spell0367PartProgramsStart(ScriptContext*) {
  PppInstance* a = PppInstanceCreateImmediate(&SideA, 0.02f, 2);
  a->updateCallback = &Spell0367PartFollowCallback;
  a->offset = Vec4{3000.0f, 100.0f, 650.0f, 1.0f};
  PppInstance* b = PppInstanceCreateImmediate(&SideB, 0.02f, 2);
  b->updateCallback = &Spell0367PartFollowCallback;
  b->offset = Vec4{3000.0f, 100.0f, -650.0f, 1.0f};
  return 0;
}

int32_t SpriteItem(int32_t index) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(&Package, 9, index)));
}

// One sprite of a burst at p: true when the ring had a record for it.
bool BurstSprite(const Vec4& p, bool kind_a) {
  SpriteRingRecord* s = SpriteRingAlloc();
  if (s == nullptr) return false;
  s->colorFrom[0] = s->colorFrom[1] = s->colorFrom[2] = s->colorFrom[3] = 128;
  s->colorTo[0] = s->colorTo[1] = s->colorTo[2] = s->colorTo[3] = 128;
  s->colorCounter = 0;
  s->used = 1;
  s->anim.playing = 1;
  s->anim.frameIndex = -1;
  s->anim.timer = kSpriteTimerStep;
  s->position = p;
  s->spin = Host::RandomFloatScaled(6.2831855f);
  s->depthOffset = -10.0f;
  s->spriteFlags = kSpriteRingDepthOffset;
  if (kind_a) {
    s->anim.handle = SpriteItem(0);
    s->velocity[0] = Host::RandomFloatScaled(0.4f);
    s->velocity[1] = Host::RandomFloatScaled(0.4f);
    s->velocity[2] = Host::RandomFloatScaled(0.4f);
    s->scale = (Host::RandomFloatUpTo(0.5f) + 1.0f) * 0.1f;
    s->lifetime = -1;
    s->colorFrames = 0;
    s->colorTo[3] = 32;
  } else {
    s->anim.handle = SpriteItem(1);
    s->velocity[0] = Host::RandomFloatScaled(2.0f);
    s->velocity[1] = 2.0f;
    s->velocity[2] = Host::RandomFloatScaled(2.0f);
    s->scale = (Host::RandomFloatUpTo(0.5f) + 1.0f) * 0.005f;
    s->lifetime = 16;
    s->colorFrames = 16;
    s->colorTo[3] = 0;
  }
  return true;
}

// 1 to 3 sprites of kind A, then 3 of kind B; stops at the first sprite the
// ring cannot supply.
void Spell0367Burst(const Vec4& p) {
  const int n = rand() % 3 + 1;
  for (int k = 0; k < n; ++k)
    if (!BurstSprite(p, true)) return;
  for (int k = 0; k < 3; ++k)
    if (!BurstSprite(p, false)) return;
}

void BurstAt(int32_t point) {
  Vec4 p;
  Host::ActorGetPointPosition(Actor(), point, &p);
  p.w = 1.0f;
  Spell0367Burst(p);
}

int Spell0367BurstStep(ScriptContext*) {
  const int32_t m = Host::ActorGetMotionFrame(Actor()) >> 8;
  if (m == 2) {
    BurstAt(5);
    BurstAt(7);
  } else if (m == 8) {
    BurstAt(4);
    BurstAt(8);
  }
  return 0;
}

int Spell0367OriginProgramStart(ScriptContext*) {
  PppInstance* p = PppInstanceCreateImmediate(&OriginInstance, 0.1f, 4);
  p->translation = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  return 0;
}

int Spell0367ActorProgramStart(ScriptContext*) {
  PppInstance* p = PppInstanceCreateImmediate(&ActorInstance, 0.1f, 0);
  Vec4 at;
  ActorPlace(Actor(), &at);
  at.y = Host::ActorGetHeightY(Actor()) - 0.5f;
  InstancePlace(p, at, InstanceFacing(Actor()));
  p->offset.x = -5.0f;
  p->offset.z = -5.0f;
  return 0;
}

SCRIPT(Spell0367Script,
       script::Wait(100),
       script::Native(&Spell0367PartProgramsStart), script::Wait(60),
       script::SetHook(&Spell0367BurstStep), script::Wait(196),
       script::Native(&Spell0367OriginProgramStart), script::Wait(30),
       script::ClearHook(), script::Wait(30),
       script::Native(&Spell0367ActorProgramStart), script::End());

void Spell0367OnLoaded() {
  EffectSpriteWorkBuffer = DrawBuffer;
  Vec4 at;
  OnLoadedFixedCast(Work, kActorCharacter, kNoFixedTarget, &at);
  ScriptStart(&GlobalScript, Spell0367Script.First());
  SpriteDrawParamsResetStart();
  SpriteRingInit(RingRecords, kRingRecords);
  TaskStart(&EndWatchScript, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0367OnLoaded);
