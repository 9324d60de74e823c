// Effect 0200: the caster dashes to a point on the ground 30 units from the
// first target while it plays four motions; four bursts of one program go
// off around the target, each reporting a hit on it; once the dash has ended
// the caster waits 40 frames and moves back home. Sounds follow the caster.
//
// Frames counted from the set-up: the dash on 1 to 30, the bursts' hits on
// 14, 19, 31 and 36, the way home from 71.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/character_path.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 200, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {30};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 2}}));

constexpr int kBursts = 4;
constexpr int32_t kBurstDelays[kBursts] = {13, 18, 30, 35};
constexpr float kDashDistance = 30.0f;
constexpr int32_t kReturnWait = 40;

constexpr CommandItem kCasterItems[] = {
    {178, kCmdWaitMotion}, {179, kCmdWaitMotion}, {180, kCmdWaitMotion}, {181, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kCues[] = {
    {kCuePlayTracked, 1, 0, 256}, {kCueWait, 13, 0, 0}, {kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppSlot Bursts[kBursts] = {};
constinit CharacterPathRecord Approach = {};
constinit CharacterPathRecord Return = {};
constinit CommandListState CasterList = {};
constinit int32_t Returning = 0;

PppInstance* Spell0200InstanceCreate(PppInstance* p, float scale, int32_t delay, PppInstanceRoutine timed) {
  return StrikeCreate(p, scale, 0, delay, 0, timed);
}

void Spell0200EndWatch(TaskNode* node) {
  bool returned = false;
  if (Returning == 0) {
    if ((Approach.flags & kPathDone) != 0) {
      Vec4 home;
      Host::CharacterGetHomePosition(Battle.caster, &home);
      ActorMove(&Return, kCasterPosition, &home, 0.5f, 0.75f, 0.99f, 24);
      Return.listState.ended = 1;
      Return.delay = kReturnWait;
      Returning = 1;
    }
  } else {
    returned = (Return.flags & kPathDone) != 0;
  }
  const int c = CommandListStep(&CasterList);
  const int p = PppUpdateAll();
  if (p == 1 && c == 1 && returned) OnLoadedCountdown(node);
}

void Spell0200OnLoaded() {
  OnLoadedBindPrograms(Work);
  Returning = 0;
  // Without a target there is nothing to dash to: the caster only plays its
  // motions and its way home.
  if (void* target = BattleContextActorObject(0)) {
    Vec4 p;
    ActorMiddle(target, &p);
    for (int i = 0; i < kBursts; ++i) {
      PppInstance* b = Spell0200InstanceCreate(&Bursts[i].instance, 0.15f, kBurstDelays[i],
                                               i < kBursts - 1 ? &HitEventTargetMode8 : &HitEventTarget);
      InstancePlace(b, p);
      b->angles.x = Host::RandomFloatScaled(kTwoPi);
      b->angles.y = Host::RandomFloatScaled(kTwoPi);
      b->angles.z = Host::RandomFloatScaled(kTwoPi);
      b->offset.x += Host::RandomFloatScaled(4.0f);
      b->offset.y += Host::RandomFloatScaled(3.0f);
      b->offset.z += Host::RandomFloatScaled(4.0f);
      b->userWord = BattleContextActorIndex(0);
    }
    Vec4 c;
    ActorPlace(Battle.casterObject, &c);
    Host::ActorGetHeightY(Battle.casterObject);
    const float h = DirectionFacing(p.x - c.x, p.z - c.z);
    Mat4 turn;
    Host::MatIdentity(&turn);
    Host::MatRotateX(&turn, &turn, 0.0f);
    Host::MatRotateY(&turn, &turn, h);
    const Vec4 along = {0.0f, 0.0f, kDashDistance, 1.0f};
    Vec4 v;
    Host::VecTransform(&v, &turn, &along);
    const Vec4 ground = {p.x, 0.0f, p.z, 1.0f};
    Vec4 d;
    Host::VecAdd(&d, &ground, &v);
    d.w = 1.0f;
    ActorMove(&Approach, kCasterPosition, &d, 0.5f, 0.7f, 0.99f, 30);
    Approach.listState.ended = 1;
  } else {
    Approach.flags = kPathDone;
  }
  Follow.targetPosition = kCasterPosition;
  FollowTaskStart(kCues);
  CommandListStartActor(kCasterPosition, &CasterList, kCasterItems);
  TaskStart(&Spell0200EndWatch, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0200OnLoaded);
