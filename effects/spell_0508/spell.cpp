// Effect 0508: the caster holds a host action and plays five motions, dashes
// after 56 frames to a point in front of the first target and strikes it: a
// program that hits all targets, a white flash and a screen shake; 120
// frames after the start it moves back home. A large first target is struck
// by two programs, the hit three frames earlier.
//
// Frames counted from the set-up: the dash on 57 to 83, the hit on 84 (81
// for a large target), the shake from 84, the action released on 83, the
// way home on 121 to 139.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/character_path.h"
#include "fxlib/fades.h"

namespace {

// Sets up the whole strike in one call and lets delays play it out. Spell0508OnLoaded creates the
// program instances, the dash, the shake, the flash and the caster's command list, then starts
// Spell0508MainTask. That task counts down to the action's release and to the way home, steps the
// commands and programs, and ends the effect when these are finished. The two routines share the
// file's records and counters, which the set-up must fill before the task runs.
constexpr OnLoadedForms kForms = {.member = 508, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(
    ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove, ppp::pppAngMove,
    ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandFV,
    ppp::pppRandUpFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSMatrix, ppp::pppMatrixXYZ,
    ppp::pppMatrixYZX, ppp::pppParMatrix, ppp::pppKeParMatR, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
    ppp::pppKeZCrct, ppp::pppKeZCrctShp, ppp::pppDrawMdl, ppp::pppDrawMdl3, ppp::pppDrawMdlTs3, ppp::pppDrawShapeX,
    ppp::pppKeMdlTfd3, ppp::pppPointAp, ppp::pppVertexAp, ppp::pppVertexApLc, ppp::pppKeBornRnd6);
// One entry for each of the four programs, by program number: the caster's glow, program 3, has 40
// and the strike programs 30.
constexpr uint16_t kLifetimes[] = {30, 30, 30, 40};
ON_LOADED_RESOURCES(kPrograms, 4, kLifetimes, PackageCounts({{2, 1}, {3, 4}, {6, 2}, {9, 1}}));

constexpr int32_t kDashDelay = 56;
constexpr int32_t kDashFrames = 27;
constexpr float kDashMargin = 32.0f;  // beyond the target's body width
// Equal to kDashDelay + kDashFrames, 56 + 27 = 83, so the strike falls due as the dash ends. It
// also times the shake and the action's release; a change to the dash needs a change here.
constexpr int32_t kStrikeDelay = 83;
constexpr int32_t kLargeStrikeDelay = 80;
constexpr int32_t kReturnAfter = 120;
constexpr int32_t kTargetPoint = 16;

constexpr CommandItem kCasterItems[] = {{176, kCmdWaitMotion}, {177, kCmdWaitMotion}, {178, kCmdWaitMotion},
                                        {179, kCmdWaitMotion}, {180, kCmdWaitMotion}, {kCmdNoMotion, kCmdEnd}};
constexpr SoundCueItem kCasterCues[] = {{kCueWait, 10, 0, 0}, {kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kStrikeCues[] = {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit CharacterPathRecord Dash = {};
constinit CharacterPathRecord Return = {};
constinit PppInstance CasterGlow = {};
constinit PppInstance Strike = {};
constinit PppInstance LargeHit = {};
constinit PppInstance LargeBurst = {};
constinit SoundCueRecord StrikeCues = {};
constinit RgbaFadeTaskRecord Flash = {};
constinit ScreenShakeRecord Shake = {};
constinit int32_t ReturnCountdown = 0;
constinit int32_t ActionCountdown = 0;
constinit int32_t Action = 0;

float TargetPointY() {
  Vec4 p = {0.0f, 0.0f, 0.0f, 1.0f};
  Host::ActorGetPointPosition(BattleContextActorObject(0), kTargetPoint, &p);
  return p.y;
}

// Runs once, since it clears its own callback. It reads the point's height again, because the
// target may have moved since the set-up placed the program; x and z stay as placed.
void Spell0508TargetPointSnap(PppInstance* p) {
  p->translation.y = TargetPointY();
  p->updateCallback = nullptr;
}

void Spell0508ShakeStart() { ScreenShakeStart(&Shake, 0.05f, 20); }

void Spell0508MainTask(TaskNode* node) {
  // A counter at 0 is idle, so the branch is taken once: 120 reaches 0 on the 120th run and stays
  // there.
  if (ReturnCountdown > 0 && --ReturnCountdown == 0) {
    Vec4 home;
    Host::CharacterGetHomePosition(Battle.caster, &home);
    ActorMove(&Return, kCasterPosition, &home, 0.1f, 1.2f, 1.0f, 19);
    Return.listState.ended = 1;
  }
  if (ActionCountdown > 0 && --ActionCountdown == 0) Host::CasterActionRelease(Action);
  // Both are stepped before the test below and their results kept, so neither misses a frame
  // because another condition failed.
  const int c = CommandListStepGlobal();
  const int p = PppUpdateAll();
  // The return path must be done as well, or the effect could end with the caster still away from
  // home.
  if (p == 1 && c == 1 && ActionCountdown == 0 && (Return.flags & kPathDone) != 0) {
    EffectActorSetState(0);
    OnLoadedCountdown(node);
  }
}

// The 0 passed on adds no further wait, so the timed routine depends on delay alone. A null
// routine makes a program that is only seen and hits nothing.
PppInstance* StrikeAt(PppInstance* p, float scale, int32_t program, int32_t delay, PppInstanceRoutine timed,
                      const Vec4& at, float facing, float along) {
  StrikeCreate(p, scale, program, delay, 0, timed);
  InstancePlace(p, at, facing);
  p->offset.z = along;
  return p;
}

void Spell0508OnLoaded() {
  OnLoadedBindPrograms(Work);
  const float yaw = InstanceFacing(Battle.casterObject);
  Vec4 c;
  ActorPlace(Battle.casterObject, &c);
  StrikeAt(&CasterGlow, 0.01f, 3, 53, nullptr, Vec4{c.x, c.y - 0.5f, c.z, 1.0f}, yaw, -4.0f);

  // Without a target the caster dashes on the spot and strikes there.
  void* target = BattleContextActorObject(0);
  Vec4 t = c;
  if (target != nullptr) {
    ActorPlace(target, &t);
    t.y = Host::ActorGetHeightY(target);
    Mat4 turn;
    Host::MatIdentity(&turn);
    Host::MatRotateX(&turn, &turn, 0.0f);
    Host::MatRotateY(&turn, &turn, yaw);
    // The gap is laid along z and then turned by the caster's facing, not the target's. A body
    // width of 20 puts the stopping point 20 + 32 = 52 from the target.
    const Vec4 along = {0.0f, 0.0f, BattleBodyWidth(0) + kDashMargin, 1.0f};
    Vec4 v;
    Host::VecTransform(&v, &turn, &along);
    Host::VecAdd(&t, &t, &v);
    // Both vectors added have a w of 1, so w is set again to keep t a point.
    t.w = 1.0f;
  }
  ActorMove(&Dash, kCasterPosition, &t, 0.2f, 1.0f, 1.0f, kDashFrames);
  Dash.listState.ended = 1;
  Dash.delay = kDashDelay;
  // Clears a done flag left from an earlier play, which would let the main task finish before the
  // way home has begun.
  Return.flags = 0;
  ReturnCountdown = kReturnAfter;

  const Vec4 ground = {t.x, t.y - 0.5f, t.z, 1.0f};
  int32_t strike_delay = kStrikeDelay;
  // Null is tested first, so the kind is asked for only when there is a target. In either branch
  // just one program carries HitEventAll, so the targets are hit once.
  if (target == nullptr || ActorKindTest() == 0) {
    InstanceCues(StrikeAt(&Strike, 0.015f, 1, kStrikeDelay, &HitEventAll, ground, yaw, -35.0f), &StrikeCues,
                 kStrikeCues);
  } else {
    PppInstance* hit = StrikeAt(&LargeHit, 0.015f, 0, kLargeStrikeDelay, &HitEventAll,
                                Vec4{t.x, TargetPointY(), t.z, 1.0f}, yaw, -35.0f);
    hit->updateCallback = &Spell0508TargetPointSnap;
    InstanceCues(hit, &StrikeCues, kStrikeCues);
    StrikeAt(&LargeBurst, 0.015f, 2, kStrikeDelay, nullptr, ground, yaw, -32.0f);
    // Passed to the flash so that it stays with the hit: 80 for a large target, 83 otherwise. The
    // shake keeps 83 in both cases.
    strike_delay = kLargeStrikeDelay;
  }

  Spell0508ShakeStart();
  // Written after the start call, so these values replace whatever it left in the record.
  Shake.flags |= kShakeRandomX | kShakeRandomY;
  Shake.x[0] = 1.0f;
  Shake.x[1] = 0.5f;
  Shake.x[2] = 0.0f;
  Shake.y[0] = 3.0f;
  Shake.y[1] = 1.0f;
  Shake.y[2] = 0.0f;
  Shake.delay = kStrikeDelay;

  Flash.fade = RgbaFadeRecord{{0x80, 0x80, 0x80, 0x80}, {0, 0, 0, 0}, strike_delay, 0, 0, 0, 0x48, {}};
  RgbaFadeStart(&Flash.fade, 20);

  Follow.targetPosition = kCasterPosition;
  FollowTaskStart(kCasterCues);
  Action = static_cast<int32_t>(
      reinterpret_cast<uintptr_t>(Host::CasterActionStart(Battle.casterObject, 0, 0, 0, 0, 0, 0)));
  // The main task does not end while this is above 0, so the action is released before the effect
  // finishes.
  ActionCountdown = kStrikeDelay;
  // Only a caster not on side A gets this item, the single one of type 9 counted in the package.
  if (Host::CharacterIsSideA(Battle.caster) == 0)
    Host::ResourceItemInstall(7, 0, Host::ResourceGetItem(&Package, 9, 0));
  CommandListBind(kCasterItems);
  TaskStart(&Spell0508MainTask, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0508OnLoaded);
