// Effect 0250: the caster rushes along a curve into the centre of the
// targets while it plays four motions, throwing dust, small sprites and
// bouncing debris around its feet in the rush's last 19 frames; a program at
// the targets' centre and one at every target, each target's hitting all
// targets; every target moves back to its home over 16 frames with a motion
// and a trail of sprites, and the caster moves back home. A positional sound
// follows the caster. It also lowers the host's 18 slot values by one.
//
// Frames counted from the set-up: the rush on 15 to 44, the centre program
// from 30, the targets' programs and hits on 38, their trails on 39 to 53,
// the caster back home on 74.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/character_path.h"
#include "fxlib/sprite_ring.h"
#include "fxlib/sprites.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 250, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
// Programs 0 (at the targets) and 1 (at their centre); the set's entries
// are also the manager's sprite items (its word 0x24), of which the trails
// take item 3, so the set holds four.
constexpr uint16_t kLifetimes[] = {40, 45, 40, 40};
ON_LOADED_RESOURCES(kPrograms, 4, kLifetimes, PackageCounts({{2, 1}, {3, 4}, {6, 1}, {9, 3}}));

constexpr int32_t kRecords = 128;
constexpr int32_t kScratchSize = 0x10000;
constexpr int32_t kSlots = 18;
constexpr int32_t kTrailItem = 3;  // of the manager's sprite items
constexpr float kLift = 4.0f;      // sprites start this far above the feet

constexpr CommandItem kCasterItems[] = {
    {178, kCmdWaitMotion}, {179, kCmdWaitMotion}, {180, kCmdWaitMotion}, {181, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr CommandItem kTargetItems[] = {{64, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
alignas(16) constinit uint8_t Scratch[kScratchSize] = {};
// Move 0 is the caster's rush, move i + 1 target i's return; every target
// the host names has its own.
constinit CharacterPathRecord Moves[1 + kMaxTargets] = {};
constinit CharacterPathRecord CasterBack = {};
constinit PppInstance Centre = {};
constinit PppInstance AtTarget[kMaxTargets] = {};
constinit FollowRecord CasterSound = {};
constinit CommandListState CasterList = {};
constinit SpriteRingRecord RingRecords[kRecords] = {};
constinit BounceSprite Debris[kRecords] = {};
constinit int32_t TargetCount = 0;

int32_t SpriteItem(int32_t index) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(&Package, 9, index)));
}

// A ring sprite's common part: the sprite playing from its start at `at`,
// rising slowly.
void RingSprite(SpriteRingRecord* s, int32_t item, const Vec4& at, float scale, int32_t life, int32_t color_counter,
                uint8_t from_alpha) {
  s->anim = SpriteAnimState{item, 1, -1, kSpriteTimerStep};
  s->position = at;
  s->spin = Host::RandomFloatScaled(kPi);
  s->scale = (Host::RandomFloatUpTo(0.4f) + 1.0f) * scale;
  s->lifetime = life;
  s->colorCounter = color_counter;
  s->colorFrom[3] = from_alpha;
  s->colorTo[3] = 0;
}

// The point `offset` turned by `turn`, around the feet at p, raised.
Vec4 AroundFeet(const Mat4& turn, const Vec4& p, const Vec4& offset) {
  Vec4 v;
  Host::VecTransform(&v, &turn, &offset);
  return Vec4{p.x + v.x, p.y - kLift, p.z + v.z, 1.0f};
}

void Spell0250CasterMoveStep(CharacterPathRecord* r) {
  if (r->framesLeft > 18) return;
  Vec4 p;
  Host::CharacterGetPosition(Battle.caster, &p);
  float yaw = 0.0f;
  Host::CharacterGetYaw(Battle.caster, &yaw);
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateX(&turn, &turn, 0.0f);
  Host::MatRotateY(&turn, &turn, WrapAngleOnce(kThreeHalfPi - yaw));
  for (int k = 0; k < 3; ++k) {
    SpriteRingRecord* s = SpriteRingAlloc();
    if (s == nullptr) return;
    const Vec4 o = {Host::RandomFloatScaled(25.0f), 0.0f, Host::RandomFloatScaled(5.0f), 1.0f};
    s->velocity[0] = 0.0f;
    s->velocity[1] = -0.2f;
    s->velocity[2] = 0.0f;
    s->colorFrames = 8;
    RingSprite(s, SpriteItem(0), AroundFeet(turn, p, o), 0.6f, 12, -4, 0x40);
  }
  for (int k = 0; k < 4; ++k) {
    BounceSprite* b = BounceSpriteAlloc();
    if (b == nullptr) return;
    const Vec4 o = {Host::RandomFloatScaled(20.0f), 0.0f, Host::RandomFloatScaled(5.0f) - 10.0f, 1.0f};
    b->position = AroundFeet(turn, p, o);
    b->anim = SpriteAnimState{SpriteItem(1), 1, -1, kSpriteTimerStep};
    b->updateCallback = nullptr;
    b->velocity[0] = Host::RandomFloatScaled(2.0f);
    b->velocity[1] = -5.0f;
    b->velocity[2] = Host::RandomFloatScaled(2.0f);
    b->fallSpeed = 0.0f;
    b->fallStep = 1.0f;
    b->bounceFactor = 1.0f;
    b->slideFactor = 1.0f;
    b->groundY = p.y;
    b->spin = Host::RandomFloatScaled(kPi);
    b->spinSpeed = 0.0f;
    b->scale = (Host::RandomFloatUpTo(0.4f) + 1.0f) * 0.006f;
    b->lifetime = 6;
    b->colorFrames = 6;
    b->colorTo[3] = 0;
    b->bounceFlags = 0;
  }
  for (int k = 0; k < 3; ++k) {
    SpriteRingRecord* s = SpriteRingAlloc();
    if (s == nullptr) return;
    const Vec4 o = {Host::RandomFloatScaled(20.0f), 0.0f, Host::RandomFloatScaled(5.0f) - 10.0f, 1.0f};
    const Vec4 at = AroundFeet(turn, p, o);
    s->velocity[0] = Host::RandomFloatScaled(2.0f);
    s->velocity[1] = -2.0f;
    s->velocity[2] = Host::RandomFloatScaled(2.0f);
    s->colorFrames = 6;
    RingSprite(s, SpriteItem(2), at, 0.05f, 6, 0, 0x80);
  }
}

void Spell0250CasterReturn(CharacterPathRecord*) {
  Vec4 home;
  Host::CharacterGetHomePosition(Battle.caster, &home);
  ActorMove(&CasterBack, kCasterPosition, &home, 0.25f, 0.5f, 0.75f, 12);
  CasterBack.listState.ended = 1;
  CasterBack.delay = 19;
}

void Spell0250TargetTrail(CharacterPathRecord* r) {
  if ((r->framesLeft & 1) != 0) return;
  SpriteRingRecord* s = SpriteRingAlloc();
  if (s == nullptr) return;
  Vec4 at;
  Host::CharacterGetPosition(r->character, &at);
  at.y -= kLift;
  at.w = 1.0f;
  s->velocity[0] = 0.0f;
  s->velocity[1] = -0.2f;
  s->velocity[2] = 0.0f;
  s->colorFrames = 8;
  RingSprite(s, PppManagerSpriteItem(kTrailItem), at, 0.3f, 16, -8, 0x40);
}

void Spell0250HitAll(PppInstance*) { Host::BattleHit(Battle.caster, -5, 2); }

void Spell0250EndWatch(TaskNode* node) {
  bool all = true;
  for (int32_t i = 0; i <= TargetCount; ++i) all = all && (Moves[i].flags & kPathDone) != 0;
  const int c = CommandListStep(&CasterList);
  const int p = PppUpdateAll();
  if (p != 1 || !all || c != 1) return;
  OnLoadedCountdown(node);
  SpriteRingRelease();
  BounceSpritePoolRelease();
}

void Spell0250OnLoaded() {
  EffectSpriteWorkBuffer = Scratch;
  OnLoadedBindPrograms(Work);
  Vec4 c;
  BattleTargetsCentre(&c);
  StrikeCreate(&Centre, 0.5f, 1, 29, 0, nullptr);
  InstancePlace(&Centre, Vec4{c.x, c.y - kLift, c.z, c.w}, InstanceFacing(Battle.casterObject));

  ActorMove(&Moves[0], kCasterPosition, &c, 0.02f, 0.03f, 0.99f, 30);
  Moves[0].listState.ended = 1;
  Moves[0].delay = 14;
  Moves[0].perFrame = &Spell0250CasterMoveStep;
  Moves[0].endRoutine = &Spell0250CasterReturn;

  for (int32_t s = 0; s < kSlots; ++s) Host::CharacterSlotSetValue(s, Host::CharacterSlotGetValue(s) - 1);

  TargetCount = Battle.targetCount < kMaxTargets ? Battle.targetCount : kMaxTargets;
  for (int32_t i = 0; i < TargetCount; ++i) {
    void* actor = BattleContextActorObject(i);
    PppInstance* p = StrikeCreate(&AtTarget[i], 0.3f, 0, 37, 0, &Spell0250HitAll);
    Vec4 at;
    ActorMiddle(actor, &at);
    InstancePlace(p, at, InstanceFacing(actor));
    Vec4 home;
    Host::CharacterGetHomePosition(BattleContextActorIndex(i), &home);
    CharacterPathRecord& m = Moves[i + 1];
    ActorMove(&m, i, &home, 0.6f, 1.2f, 1.0f, 16);
    CommandListStartActor(i, &m.listState, kTargetItems);
    m.delay = 37;
    m.perFrame = &Spell0250TargetTrail;
  }

  CasterSound.targetPosition = kCasterPosition;
  FollowTaskStartRecord(&CasterSound, kCues);
  CommandListStartActor(kCasterPosition, &CasterList, kCasterItems);
  SpriteDrawParamsResetStart();
  SpriteRingInit(RingRecords, kRecords);
  BounceSpritePoolInit(Debris, kRecords);
  TaskStart(&Spell0250EndWatch, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0250OnLoaded);
