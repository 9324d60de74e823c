// Effect 0171: works through the host's hit list one hit every 30 frames.
// For each hit the caster acts toward the hit character and plays a motion;
// then a projectile with a ribbon, a sound and a spray of sparks leaves a
// point 17 units in front of the caster and flies straight at the hit
// character, a program plays at the caster, and a program at the hit
// character makes the hit when the projectile is due there. After the last
// hit the caster plays a second motion and returns to its normal state.
//
// Frames counted from the set-up, F = 1 + 30 j for hit j: the action on F,
// the motion on F + 15, the launch on F + 29.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/sprite_ring.h"
#include "fxlib/sprites.h"
#include "fxlib/trail_ribbon.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 171, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
// Programs 0 (the projectile), 1 (the impact) and 2 (at the caster); the
// sparks take the manager's sprite items 0 and 1.
constexpr uint16_t kLifetimes[] = {200, 30, 30};
ON_LOADED_RESOURCES(kPrograms, 3, kLifetimes, PackageCounts({{2, 1}, {3, 3}, {6, 1}}));

// Every hit the host can name has its own storage (hits past it are left
// out).
constexpr int32_t kHits = kMaxTargets;
constexpr int32_t kRecords = 256;
constexpr int32_t kRibbonSprites = 56;
constexpr float kSpeed = 6.0f;
constexpr float kLead = 17.0f;  // the start lies this far in front of the caster
constexpr float kLift = 11.0f;

enum MachineState : uint16_t { kAct = 0, kCommand = 1, kLaunch = 2, kRelease = 3 };

constexpr CommandItem kListA[] = {{178, kCmdEnd}};
constexpr CommandItem kListB[] = {{178, 30}, {179, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kShotCues[] = {{kCuePlayAt, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
alignas(16) constinit uint8_t Scratch[0x20000] = {};
constinit uint16_t State = kAct;
constinit int32_t Delay = 0;
constinit int32_t HitIndex = 0;
constinit int32_t HitCount = 0;
constinit int32_t Done = 0;
constinit CommandListState CasterList = {};
constinit PppInstance CasterSide[kHits] = {};
constinit TrailShot Shots[kHits] = {};
constinit PppInstance Impacts[kHits] = {};
constinit SoundCueRecord ShotCues[kHits] = {};
constinit TrailRibbon* Ribbons[kHits] = {};
constinit SpriteRingRecord RingRecords[kRecords] = {};

void Spell0171ActToward(int32_t j) {
  Host::CharacterActToward(Battle.caster, 2, 0, BattleContextActorIndex(j), 2, 11);
}

void AimAngles(Vec4* out, const Vec4& from, const Vec4& to) {
  const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
  out->x = FAtan2(dy, FSqrt(dx * dx + dz * dz));
  out->y = DirectionFacing(dx, dz);
  out->z = 0.0f;
}

float Centred() { return Host::RandomFloat() - 1.5f; }

void Spell0171ShotSparks(TrailShot* s) {
  const Vec4& at = s->instance.translation;
  for (int batch = 0; batch < 2; ++batch) {
    for (int k = 0; k < 6; ++k) {
      SpriteRingRecord* r = SpriteRingAlloc();
      if (r == nullptr) return;
      r->anim = SpriteAnimState{PppManagerSpriteItem(batch), 1, -1, kSpriteTimerStep};
      r->position = at;
      if (batch == 1) {
        r->position.x += Centred() * s->velocity.x;
        r->position.y += Centred() * s->velocity.y;
        r->position.z += Centred() * s->velocity.z;
      }
      for (float& v : r->velocity) v = Centred() * 0.6f;
      r->spin = batch == 0 ? 0.0f : Host::RandomFloatScaled(kPi);
      r->scale = batch == 0 ? 0.008f : 0.15f;
      r->lifetime = 16;
      r->colorFrames = 16;
      r->colorTo[3] = 0;
    }
  }
}

void Launch(int32_t j) {
  Vec4 c;
  ActorReferencePoint(kCasterPosition, &c, kPointBelowMiddle);
  const float facing = InstanceFacing(Battle.casterObject);
  StrikeCreate(&CasterSide[j], 0.1f, 2, 0, 0, nullptr);
  InstancePlace(&CasterSide[j], Vec4{c.x, c.y + kLift, c.z, 1.0f}, facing);
  CasterSide[j].offset.z -= kLead;

  TrailShot& s = Shots[j];
  PppInstance* p = StrikeCreate(&s.instance, 0.11f, 0, 0, 0, nullptr);
  p->translation = c;
  ActorReferencePoint(j, &s.target, kPointMiddle);
  InstanceCues(p, &ShotCues[j], kShotCues);
  AimAngles(&p->angles, p->translation, s.target);
  p->angles.x = 0.0f;
  const float turn[2] = {p->angles.x, p->angles.y};
  Vec4 lead = {0.0f, 0.0f, -kLead, 1.0f};
  VecRotateAdd(turn, &p->translation, &lead);
  p->translation.y += kLift;
  p->userWord = j;
  s.shotFlags = kTrailShotRibbon;
  s.manager = &EffectPppManager;
  s.flightCallback = &Spell0171ShotSparks;
  s.arrivalCallback = nullptr;
  s.delay = -1;
  s.width = 0.11f;
  TrailRibbonInit(&s.ribbon, PppManagerSpriteItem(0), &p->translation);
  Ribbons[j] = &s.ribbon;
  s.ribbon.spriteCount = kRibbonSprites;
  s.ribbon.spacing = 0.8f;
  s.ribbon.colorHead[3] = 0x10;
  s.ribbon.scaleHead = 1.4f;
  s.ribbon.scaleTail = 0.5f;
  TrailRibbonTaskStart(&s, kSpeed);

  const float dx = s.target.x - p->translation.x, dy = s.target.y - p->translation.y,
              dz = s.target.z - p->translation.z;
  int32_t n = static_cast<int32_t>(FSqrt(dx * dx + dy * dy + dz * dz) / kSpeed);
  if (n > 1) n -= 1;
  PppInstance* impact = StrikeCreate(&Impacts[j], 0.14f, 1, n, 0, &HitEventTarget);
  Vec4 at;
  ActorReferencePoint(j, &at, kPointMiddle);
  InstancePlace(impact, at, ActorFacingAngle(j));
  impact->userWord = BattleContextActorIndex(j);
}

void Spell0171HitMachine(TaskNode*) {
  if (Delay > 0) Delay -= 1;
  if (Delay > 0) return;
  switch (State) {
    case kAct:
      if (HitIndex < HitCount) {
        Spell0171ActToward(HitIndex);
        HitIndex += 1;
        State = kCommand;
        Delay = 15;
      } else {
        Done = 1;
        State = kRelease;
      }
      break;
    case kCommand:
      CommandListStartActor(kCasterPosition, &CasterList, HitIndex < HitCount ? kListA : kListB);
      Delay = 14;
      State = kLaunch;
      break;
    case kLaunch:
      Launch(HitIndex - 1);
      State = kAct;
      break;
    default:
      for (TrailRibbon* r : Ribbons)
        if (r != nullptr) TrailRibbonRelease(r, kRibbonSprites);
      break;
  }
}

void Spell0171EndWatch(TaskNode* node) {
  const int c = CommandListStep(&CasterList);
  const int p = PppUpdateAll();
  if (p == 1 && c == 1 && Done == 1) {
    SpriteRingRelease();
    OnLoadedCountdown(node);
  }
}

void Spell0171OnLoaded() {
  EffectSpriteWorkBuffer = Scratch;
  int32_t count = 0;
  const uint8_t* list = static_cast<const uint8_t*>(Host::HitListGet(Battle.effectHandle, &count, 0));
  Battle.targetCount = count;
  BattleTargetTableBuild(Battle.effectHandle, &Battle, list);
  OnLoadedBindPrograms(Work);
  HitCount = Battle.targetCount < kHits ? Battle.targetCount : kHits;
  State = kAct;
  Delay = 0;
  HitIndex = 0;
  Done = 0;
  for (TrailRibbon*& r : Ribbons) r = nullptr;
  CasterList.ended = 1;
  SpriteDrawParamsResetStart();
  TaskStart(&Spell0171HitMachine, 0, 0);
  SpriteRingInit(RingRecords, kRecords);
  TaskStart(&Spell0171EndWatch, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0171OnLoaded);
