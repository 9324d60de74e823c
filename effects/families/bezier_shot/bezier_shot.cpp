/*
 * Runs the shots from set-up to the effect's end. BezierShotsOnLoaded decides how many records of
 * Shots are used, starts a BezierShotTask for each and then the end watch. Each task counts down
 * to its launch, waits out the hold, steps along its curve and plays the impact on arrival; per
 * hit it may then take a later list entry instead of freeing its node. BezierShotEndWatch updates
 * the particle programs and finishes once they, the caster's motion, the tint and the particles
 * are done. The tasks share Forms, HitList and the counts, so set-up writes these first.
 */
#include "effects/families/bezier_shot/bezier_shot.h"

#include "frame/fmath.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/sprites.h"

namespace {

constexpr int32_t kParticles = 512;
constexpr int32_t kScratchSize = 0x10000;
constexpr int32_t kFlightFrames = 12;
constexpr int32_t kHoldFrames = 16;
constexpr int32_t kLaunchHitFrame = 16;
constexpr int32_t kSparksPerFrame = 6;
constexpr int32_t kRibbonSprites = 128;
constexpr int32_t kRibbonItem = 4;  // of the manager's sprite items
constexpr int32_t kCasterMotion = 106;
constexpr float kInstanceScale = 0.06f;

constexpr SoundCueItem kShotCues[] = {{kCuePlay, 0, 64, 256}, {kCueEnd, 0, 0, 0}};

constinit BezierShot Shots[kBezierShots] = {};
constinit ParticleRecord Particles[kParticles] = {};
alignas(16) constinit uint8_t Scratch[kScratchSize] = {};
constinit SceneTint Tint = {};
// Item 0's wait is written at set-up.
constinit CommandItem CasterItems[] = {{kCmdNoMotion, 0}, {kCasterMotion, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constinit const BezierShotForms* Forms = nullptr;
// Points at the host's list, which ShotNext and later launches still read, so it must stay valid
// until the last entry is launched.
constinit const uint8_t* HitList = nullptr;
constinit int32_t HitCount = 0;
constinit int32_t ShotCount = 0;
constinit int32_t HitCountB = 0;  // the single shot's b word of BattleGetHitCount

int32_t SpriteItem(int32_t kind_9_index) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(ThisEffect.package, 9, kind_9_index)));
}

void SpriteStart(ParticleRecord* p, int32_t kind_9_index) {
  p->anim = SpriteAnimState{SpriteItem(kind_9_index), 1, -1, kSpriteTimerStep};
}

// The battle-context position of a character among the targets; 0 when it
// is none of them.
int32_t TargetSlotOf(uint8_t character) {
  for (int32_t j = 0; j < Battle.targetCount && j < kMaxTargets; ++j)
    if (Battle.targetList[j] == character) return j;
  return 0;
}

// Leaves launchDelay and frames to the caller: on reuse frames must run on, because ShotNext
// measures the next launch against it.
void ShotAim(BezierShot* s, int32_t entry) {
  s->entry = entry;
  s->targetSlot = Forms->perHit != 0 ? TargetSlotOf(HitList[entry]) : 0;
  s->flightFrames = kFlightFrames;
  s->holdFrames = kHoldFrames;
}

void BezierShotImpactHit(PppInstance* p) { Host::BattleHit(Battle.caster, p->userWord, 2); }

void BezierShotLaunch(BezierShot* s) {
  void* actor = BattleContextActorObject(s->targetSlot);
  Vec4 a, b;
  ActorPoint(actor, kPointLaunch, &a);
  ActorPoint(Battle.casterObject, kPointLaunch, &b);
  StrikeCreate(&s->launch, kInstanceScale, Forms->launchProgram, 0, kLaunchHitFrame, &HitEventTarget);
  InstancePlace(&s->launch, a, InstanceFacing(BattleContextActorObject(0)));
  // Per hit the list entry itself is stored, so the character is kept even when targetSlot fell
  // back to 0.
  s->launch.userWord = Forms->perHit != 0 ? HitList[s->entry] : BattleContextActorIndex(0);
  InstanceCues(&s->launch, &s->sound, kShotCues);

  // A third of the straight line: with b 30 units from a along x, the inner control points sit at
  // about 10 and 20 before the random offset.
  const Vec4 d = {(b.x - a.x) / 3.0f, (b.y - a.y) / 3.0f, (b.z - a.z) / 3.0f, 0.0f};
  const Vec4 r0 = {Host::RandomFloatScaled(40.0f), Host::RandomFloatUpTo(20.0f), 0.0f, 1.0f};
  const float heading = DirectionFacing(b.x - a.x, b.z - a.z);
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateY(&turn, &turn, heading);
  // The turned offset is added at p1 and subtracted at p2, so the curve bends to one side and then
  // to the other.
  Vec4 r;
  Host::VecTransform(&r, &turn, &r0);
  s->p0 = a;
  s->p1 = Vec4{a.x + d.x + r.x, a.y + d.y + r.y, a.z + d.z + r.z, 1.0f};
  const float top = Host::ActorGetHeightY(actor);
  // Only p1 is limited: with top at 12, a p1.y of 15 becomes 11, while p2 keeps the full offset.
  if (s->p1.y > top) s->p1.y = top - 1.0f;
  s->p2 = Vec4{a.x + 2.0f * d.x - r.x, a.y + 2.0f * d.y - r.y, a.z + 2.0f * d.z - r.z, 1.0f};
  s->p3 = b;
  s->t = 0.0f;
  // One twelfth, tied to kFlightFrames: t reaches the curve's end on the frame the impact plays,
  // so the two must change together.
  s->dt = 0.083333336f;
  s->flightFrames = kFlightFrames;
  s->holdFrames = kHoldFrames;

  TrailRibbonInit(&s->ribbon, PppManagerSpriteItem(kRibbonItem), &a);
  // Needed on each launch, since the fade-out of the record's last flight halved the count to 0.
  s->ribbon.spriteCount = kRibbonSprites;
  s->ribbon.spacing = 0.5f;
  for (uint8_t& c : s->ribbon.colorHead) c = 0x40;
}

// The class of the caster's hit amount by the member's source.
int32_t ImpactClass() {
  // No amount stays -1 and falls into class 0. Only negative amounts count, with the sign turned:
  // -250 gives 250, class 1.
  int32_t m = -1;
  switch (Forms->amount) {
    case ShotAmount::HitAmountFourth:
    case ShotAmount::HitAmountThird: {
      int32_t amount = 0;
      if (Forms->amount == ShotAmount::HitAmountFourth)
        Host::TargetGetHitAmount(CurrentEffectHandle, Battle.caster, nullptr, &amount, nullptr);
      else
        Host::TargetGetHitAmount(CurrentEffectHandle, Battle.caster, &amount, nullptr, nullptr);
      if (amount < 0) m = -amount;
      break;
    }
    case ShotAmount::HitCountShare:
      // Integer share per hit: -900 over 3 hits gives 300, class 1. The hitTotal test also
      // prevents a division by zero.
      if (HitCountB <= 0 && Battle.hitTotal > 0) m = -(HitCountB / Battle.hitTotal);
      break;
  }
  return BezierShotAmountClass(m);
}

void ImpactBurst(int32_t size) {
  for (int32_t i = 0; i < size; ++i) {
    ParticleRecord* p = ParticleAlloc();
    if (p == nullptr) return;
    SpriteStart(p, 0);
    // Four sprites share each delay: a burst of 24 uses delays 1 to 6, one of 64 uses 1 to 16.
    p->delay = i / 4 + 1;
    Vec4 at;
    ActorPoint(Battle.casterObject, kPointLaunch, &at);
    Vec4 v = {Host::RandomFloat() - 1.5f, 0.0f, 0.0f, 0.0f};
    v.y = Host::RandomFloat() - 1.5f;
    v.z = Host::RandomFloat() - 1.5f;
    Vec4 n;
    Host::VecNormalize(&n, &v);
    // The same unit vector gives the place on a sphere of radius 6 and the velocity, so each
    // sprite starts out straight away from the centre.
    p->position = Vec4{at.x + 6.0f * n.x, at.y + 6.0f * n.y, at.z + 6.0f * n.z, 1.0f};
    p->velocity[0] = 0.01f * n.x;
    p->velocity[1] = 0.01f * n.y;
    p->velocity[2] = 0.01f * n.z;
    p->spin = 0.0f;
    p->acceleration[0] = 0.0f;
    p->acceleration[1] = -0.01f;
    p->acceleration[2] = 0.0f;
    p->drag = 1.0f;
    p->baseScale = 0.06f;
    p->lifetime = -1;
    p->colorFrames = 0;
  }
}

void BezierShotImpact(BezierShot* s) {
  Vec4 c;
  ActorPoint(Battle.casterObject, kPointLaunch, &c);
  // One class picks both the program and the burst size; it is 0 to 2, which keeps both
  // three-entry lookups in range.
  const int32_t amount_class = ImpactClass();
  StrikeCreate(&s->impact, kInstanceScale, Forms->impactPrograms[amount_class], 0, 0,
               Forms->perHit != 0 ? &BezierShotImpactHit : &HitEventTarget);
  InstancePlace(&s->impact, c, InstanceFacing(Battle.casterObject));
  s->impact.userWord = Battle.caster;
  ImpactBurst(BezierShotBurstSize(amount_class));
}

void Sparks(const Vec4& q) {
  for (int32_t k = 0; k < kSparksPerFrame; ++k) {
    ParticleRecord* p = ParticleAlloc();
    if (p == nullptr) return;
    SpriteStart(p, 1);
    Host::VecCopy(&p->position, &q);
    p->velocity[0] = (Host::RandomFloat() - 1.5f) * 0.5f;
    p->velocity[2] = (Host::RandomFloat() - 1.5f) * 0.5f;
    p->velocity[1] = (Host::RandomFloat() - Forms->sparkRiseFrom) * Forms->sparkRiseFactor;
    p->spin = 0.0f;
    p->acceleration[0] = 0.0f;
    p->acceleration[1] = Forms->sparkAccelerationY;
    p->acceleration[2] = 0.0f;
    p->drag = 1.0f;
    p->baseScale = 0.015f;
    p->lifetime = 32;
    // The colour run is as long as the life, so a spark's alpha reaches 0 as it ends.
    p->colorFrames = 32;
    p->colorTo[3] = 0;
  }
}

// The shot's next use once it has ended: the entry kBezierShots further on,
// launched on its own frame.
bool ShotNext(BezierShot* s) {
  const int32_t next = s->entry + kBezierShots;
  if (Forms->perHit == 0 || next >= HitCount) return false;
  ShotAim(s, next);
  // The delay is what remains until frame 1 + 25 x next of this task. Entry 0 ends on frame 38, so
  // entry 10 would get 251 - 38 = 213. It must be at least 1, or the task would skip the launch.
  s->launchDelay = 1 + kBezierShotSpacing * next - s->frames;
  return true;
}

void BezierShotTask(TaskNode* node) {
  BezierShot* s = TaskData<BezierShot>(node);
  // Counted before the early returns, so it stays a true clock of the task's runs.
  s->frames += 1;
  if (s->launchDelay >= 1) {
    s->launchDelay -= 1;
    if (s->launchDelay == 0) BezierShotLaunch(s);
    return;
  }
  if (s->holdFrames >= 1) {
    s->holdFrames -= 1;
    return;
  }
  s->t += s->dt;
  // Absorbs rounding in the summed steps and holds the ribbon's head at p3 while the ribbon fades.
  if (s->t > 1.0f) s->t = 1.0f;
  const float t = s->t, u = 1.0f - t;
  // Cubic Bezier weights, which add up to 1: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
  const float w0 = u * u * u, w1 = 3.0f * t * u * u, w2 = 3.0f * t * t * u, w3 = t * t * t;
  const Vec4 q = {w0 * s->p0.x + w1 * s->p1.x + w2 * s->p2.x + w3 * s->p3.x,
                  w0 * s->p0.y + w1 * s->p1.y + w2 * s->p2.y + w3 * s->p3.y,
                  w0 * s->p0.z + w1 * s->p1.z + w2 * s->p2.z + w3 * s->p3.z, 1.0f};
  if (s->flightFrames != 0) {
    s->flightFrames -= 1;
    if (s->flightFrames == 0) BezierShotImpact(s);
    Sparks(q);
  } else if (s->ribbon.spriteCount > 0) {
    // Integer halving takes 128 to 0 in eight frames; the record is reused or its task freed on
    // the next one.
    s->ribbon.spriteCount /= 2;
  } else {
    if (!ShotNext(s)) TaskFree(node);
    return;
  }
  Mat4 m;
  Host::MatIdentity(&m);
  m.m[0] = 0.03f;
  m.m[5] = 0.03f;
  m.m[10] = 0.03f;
  TrailRibbonDraw(&s->ribbon, &m, &q);
}

void BezierShotEndWatch(TaskNode* node) {
  // The single shot binds no command list, so its motion counts as ended from the start.
  const int c = Forms->perHit != 0 ? CommandListStepGlobal() : 1;
  const int p = PppUpdateAll();
  if (c != 1 || p != 1 || !SceneTintDone(&Tint) || EffectParticlePool.liveCount != 0) return;
  OnLoadedCountdown(node);
  ParticlePoolRestoreModels();
  // Every shot that flew drew its ribbon's cached sprites.
  for (int32_t k = 0; k < ShotCount; ++k) TrailRibbonRelease(&Shots[k].ribbon, kRibbonSprites);
}

}  // namespace

int32_t BezierShotAmountClass(int32_t m) {
  if (m < 100) return 0;
  return m <= 499 ? 1 : 2;
}

int32_t BezierShotBurstSize(int32_t amount_class) {
  constexpr int32_t kSizes[] = {24, 32, 64};
  return kSizes[amount_class];
}

void BezierShotsOnLoaded(const BezierShotForms& forms) {
  // The row is kept by address and read by the tasks after this returns, so it must outlive the
  // effect.
  Forms = &forms;
  EffectSpriteWorkBuffer = Scratch;
  int32_t fade_back_delay = forms.fadeBackDelay;
  // Without a target there is no one to shoot from.
  const bool targets = Battle.targetCount > 0;
  if (forms.perHit != 0) {
    int32_t n = 0;
    HitList = static_cast<const uint8_t*>(Host::HitListGetForShot(CurrentEffectHandle, &n));
    HitCount = HitList != nullptr && n > 0 ? n : 0;
    ShotCount = targets ? (HitCount < kBezierShots ? HitCount : kBezierShots) : 0;
    for (int32_t i = 0; i < ShotCount; ++i) {
      ShotAim(&Shots[i], i);
      Shots[i].frames = 0;
      Shots[i].launchDelay = 1 + kBezierShotSpacing * i;
      TaskStart(&BezierShotTask, TaskWord(&Shots[i]), 0);
    }
    // The wait ends with the last launch: 4 hits give 76, the frame on which entry 3 launches. No
    // hits give -24, and the list then starts at the motion itself.
    const int32_t wait = kBezierShotSpacing * (HitCount - 1) + 1;
    CasterItems[0].type = wait;
    CommandListBind(wait > 0 ? &CasterItems[0] : &CasterItems[1]);
    fade_back_delay = kBezierShotSpacing * HitCount + 21;
  } else {
    int32_t a = 0, c = 0;
    HitCountB = 0;
    Host::BattleGetHitCount(CurrentEffectHandle, Battle.caster, &a, &HitCountB, &c);
    ShotCount = targets ? 1 : 0;
    if (targets) {
      ShotAim(&Shots[0], 0);
      Shots[0].frames = 0;
      Shots[0].launchDelay = 1;
      TaskStart(&BezierShotTask, TaskWord(&Shots[0]), 0);
    }
  }
  SceneTintStart(&Tint, 8, 0.5f, 16, fade_back_delay);
  Host::SceneFlagsSet(4);
  SpriteDrawParamsResetStart();
  ParticlePoolInit(Particles, kParticles);
  // Started even when no shot was, so an effect without targets or hits still comes to its end.
  TaskStart(&BezierShotEndWatch, 0, 2);
}
