// Effect 0377: sparks rise around the caster, a column of sparks drifts over
// every target, and a program at every target hits it at a slightly random
// moment. The caster plays three motions.
//
// Frames counted from the set-up: the caster's program and sparks from 24
// (27 emissions), the columns from 104 (29 frames), the targets' programs
// and hits on 164 to 173.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/particle_pool.h"
#include "fxlib/sprites.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 377, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {60, 30};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 1}, {3, 2}, {6, 2}}));

constexpr int32_t kParticles = 512;
constexpr int32_t kScratchSize = 0x40000;
constexpr int32_t kCasterEmissions = 25;  // the last frame counter that keeps the emitter
constexpr int32_t kHitDelay = 163;        // plus up to 9
constexpr int32_t kColumnDelay = 103;
constexpr int32_t kColumnFrames = 30;
constexpr int32_t kLife = 80;

constexpr CommandItem kCasterItems[] = {{178, kCmdWaitMotion}, {179, 60}, {180, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kCasterCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kTargetCues[] = {{kCuePlayAt, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

// A target's slot: its program and the column of sparks over it.
struct TargetSlot {
  PppInstance instance;
  Vec4 centre;
  int32_t delay;
  int32_t frames;
};

constinit OnLoadedWork<kPppWorkSize> Work = {};
alignas(16) constinit uint8_t Scratch[kScratchSize] = {};
constinit PppInstance Caster = {};
constinit SoundCueRecord CasterCues = {};
// One slot per target the host can name.
constinit TargetSlot Slots[kMaxTargets] = {};
constinit SoundCueRecord SlotCues[kMaxTargets] = {};
constinit ParticleRecord Particles[kParticles] = {};

// A spark of the manager's first sprite item at `at`: it lives 80 frames
// fading from a yellow of random blue to nothing.
void Spark(ParticleRecord* d, const Vec4& at, float vx, float vy, float vz, float fall) {
  d->anim = SpriteAnimState{PppManagerSpriteItem(0), 1, -1, kSpriteTimerStep};
  d->position = at;
  d->velocity[0] = vx;
  d->velocity[1] = vy;
  d->velocity[2] = vz;
  d->spin = Host::RandomFloatScaled(kPi);
  d->acceleration[0] = 0.0f;
  d->acceleration[1] = fall;
  d->acceleration[2] = 0.0f;
  d->drag = 1.0f;
  d->lifetime = kLife;
  d->colorFrames = kLife;
  const uint8_t blue = static_cast<uint8_t>(56 + rand() % 16);
  const uint8_t from[4] = {176, 176, blue, 96};
  for (int c = 0; c < 4; ++c) d->colorFrom[c] = d->colorTo[c] = from[c];
  d->colorTo[3] = 0;
  d->delay = 0;
}

void Spell0377CasterEmitter(PppInstance* p) {
  if (p->frame > kCasterEmissions) p->updateCallback = nullptr;
  for (int k = 0; k < 4; ++k) {
    ParticleRecord* d = ParticleAlloc();
    if (d == nullptr) return;
    Vec4 at = p->translation;
    at.x += Host::RandomFloatScaled(4.0f);
    at.y += Host::RandomFloatScaled(2.0f) + 4.0f;
    at.z += Host::RandomFloatScaled(4.0f);
    const float vx = Host::RandomFloatScaled(0.6f);
    const float vy = Host::RandomFloatUpTo(0.2f);
    const float vz = Host::RandomFloatScaled(0.6f);
    Spark(d, at, vx, vy, vz, -0.03f);
    d->baseScale = 0.07f;
    d->scaleFactor = 10.0f;
    d->scaleFrames = 32;
    d->scaleCounter = 0;
  }
}

void Spell0377TargetEmitterTask(TaskNode* node) {
  TargetSlot* s = TaskData<TargetSlot>(node);
  if (s->delay > 0) {
    s->delay -= 1;
    return;
  }
  if (--s->frames <= 0) {
    TaskFree(node);
    return;
  }
  ParticleRecord* d = ParticleAlloc();
  if (d == nullptr) return;
  Vec4 at = s->centre;
  at.x += Host::RandomFloatScaled(20.0f);
  at.y += Host::RandomFloatScaled(5.0f);
  at.z += Host::RandomFloatScaled(20.0f);
  const float vx = Host::RandomFloatScaled(0.1f);
  const float vy = Host::RandomFloatUpTo(0.5f) + 0.5f;
  const float vz = Host::RandomFloatScaled(0.1f);
  Spark(d, at, vx, vy, vz, -0.0005f);
  d->baseScale = (Host::RandomFloatScaled(0.2f) + 1.0f) * 0.7f;
}

void Spell0377EndWatchTask(TaskNode* node) {
  const int list = CommandListStepGlobal();
  const int p = PppUpdateAll();
  if (p == 1 && EffectParticlePool.liveCount == 0 && list == 1) {
    OnLoadedCountdown(node);
    ParticlePoolRestoreModels();
  }
}

void Spell0377OnLoaded() {
  EffectSpriteWorkBuffer = Scratch;
  OnLoadedBindPrograms(Work);
  Vec4 c;
  ActorPlace(Battle.casterObject, &c);
  c.y -= 8.0f;
  StrikeCreate(&Caster, 0.15f, 0, 23, 0, nullptr);
  InstancePlace(&Caster, c, InstanceFacing(Battle.casterObject));
  Caster.updateCallback = &Spell0377CasterEmitter;
  InstanceCues(&Caster, &CasterCues, kCasterCues);

  const int count = Battle.targetCount < kMaxTargets ? Battle.targetCount : kMaxTargets;
  for (int k = 0; k < count; ++k) {
    void* actor = BattleContextActorObject(k);
    TargetSlot& s = Slots[k];
    PppInstance* p = StrikeCreate(&s.instance, 0.15f, 1, kHitDelay + rand() % 10, 0, &HitEventTarget);
    Vec4 at;
    ActorMiddle(actor, &at);
    InstancePlace(p, at, InstanceFacing(actor));
    p->userWord = BattleContextActorIndex(k);
    InstanceCues(p, &SlotCues[k], kTargetCues);
    s.centre = Vec4{at.x, at.y - 50.0f, at.z, 1.0f};
    s.delay = kColumnDelay;
    s.frames = kColumnFrames;
    TaskStart(&Spell0377TargetEmitterTask, TaskWord(&s), 0);
  }
  SpriteDrawParamsResetStart();
  CommandListBind(kCasterItems);
  ParticlePoolInit(Particles, kParticles);
  TaskStart(&Spell0377EndWatchTask, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0377OnLoaded);
