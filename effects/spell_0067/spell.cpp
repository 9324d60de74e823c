// Effect 0067: the caster runs to a point just in front of the first target
// and strikes it while a program flares at one of its bones; the hit lands a
// fixed time later on all targets. When the host marks the first target with
// result bit 0x100 the target is carried away instead: moved along a
// smoothed path of six keys away from the caster, turned along it, faded
// over its last ten frames and hit when the path ends.
//
// Frames counted from the set-up, F the run's frames: the strike 7 frames
// before the run ends, the hit hitDelay + particleDelay frames after it (or
// the carried-away path of 59 steps with the hit on its 60th frame).
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/character_path.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 67, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {40};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 2}}));

// Per caster index (0 to 6; any other caster takes row 0).
struct CasterRow {
  int32_t strikeLead;
  int32_t particleDelay;
  int32_t hitDelay;
  int32_t bone;
};
constexpr CasterRow kCasterRows[] = {{0, 146, 30, 43}, {0, 0, 0, 42}, {0, 0, 0, 81}, {0, 0, 0, 55},
                                     {12, 140, 30, 77}, {0, 0, 0, 89}, {10, 98, 30, 47}};
constexpr int32_t kCasterRowCount = sizeof(kCasterRows) / sizeof(kCasterRows[0]);

constexpr int32_t kKeys = 6;
constexpr int32_t kPathFrames = 60;
constexpr int32_t kFadeFrame = 10;  // frames left when the fade starts
constexpr float kPathStep = 0.1f;
constexpr float kReachMargin = 12.0f;
constexpr float kUnitsPerFrame = 2.0f;
constexpr int32_t kStrikeBeforeArrival = 7;
constexpr int32_t kCarriedFlag = 0x100;
constexpr Vec4 kPathOffsets[kKeys - 1] = {
    {-10.0f, 0.0f, -15.0f, 1.0f}, {-20.0f, 0.0f, 0.0f, 1.0f}, {-10.0f, 0.0f, 30.0f, 1.0f},
    {-5.0f, 0.0f, 60.0f, 1.0f},   {0.0f, 0.0f, 120.0f, 1.0f}};

constexpr CommandItem kApproachItems[] = {{80, kCmdWaitMotion}, {81, kCmdRepeat}};
constexpr CommandItem kStrikeItems[] = {{168, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kInstanceCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kTargetCues[] = {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit CharacterPathRecord Run = {};
constinit CommandListState CasterList = {};
constinit CommandListState TargetList = {};
constinit int32_t StrikeCountdown = 0;
constinit int32_t HitCountdown = 0;
constinit int32_t HitSent = 0;
constinit int32_t PathFrames = 0;
constinit float PathT = 0.0f;
constinit PathKey Keys[kKeys] = {};
constinit PppInstance Strike = {};
constinit SoundCueRecord StrikeCues = {};
constinit const CasterRow* Row = &kCasterRows[0];

float KeyPathBlend(const float* column, float t) { return CurveSample(column, kKeys, t, 4); }
float KeyPathBlendAngle(const float* column, float t) { return CurveSampleAngle(column, kKeys, t, 4); }

void Spell0067InstanceAtBone(PppInstance* p) {
  InstanceFollowCasterBone(p, Row->bone);
  p->updateCallback = nullptr;
}

void Spell0067TargetPathTask(TaskNode* node) {
  PathFrames -= 1;
  if (PathFrames == 0) {
    Host::BattleHit(Battle.caster, -5, 0);
    HitSent = 1;
    TaskFree(node);
    return;
  }
  if (PathFrames == kFadeFrame) TargetFadeTo(0.0f);
  PathT += kPathStep;
  const Vec4 at = {KeyPathBlend(&Keys[0].x, PathT), Keys[0].y, KeyPathBlend(&Keys[0].z, PathT), 1.0f};
  const float a = KeyPathBlendAngle(&Keys[0].angle, PathT);
  Host::CharacterSetFacing(BattleContextActorIndex(0), WrapAngleOnce(kThreeHalfPi - a));
  TargetMoveTo(&at);
}

void Spell0067TargetPathStart() {
  Vec4 c, t;
  ActorPlace(Battle.casterObject, &c);
  void* target = BattleContextActorObject(0);
  ActorPlace(target, &t);
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateY(&m, &m, DirectionFacing(c.x - t.x, c.z - t.z));
  Keys[0] = PathKey{t.x, t.y, t.z, InstanceFacing(target)};
  for (int n = 1; n < kKeys; ++n) {
    Vec4 p;
    Host::VecTransform(&p, &m, &kPathOffsets[n - 1]);
    Keys[n] = PathKey{t.x + p.x, t.y + p.y, t.z + p.z, 0.0f};
    Keys[n].angle = DirectionFacing(Keys[n].x - Keys[n - 1].x, Keys[n].z - Keys[n - 1].z);
  }
  CommandListStartActor(0, &TargetList, kApproachItems);
  PathFrames = kPathFrames;
  PathT = 0.0f;
  FollowTaskStart(kTargetCues);
  Follow.targetPosition = 0;
  TaskStart(&Spell0067TargetPathTask, 0, 1);
}

void Spell0067MainTask(TaskNode* node) {
  if (StrikeCountdown > 0) {
    if (--StrikeCountdown == 0) {
      CommandListStartActor(kCasterPosition, &CasterList, kStrikeItems);
      StrikeCreate(&Strike, 0.02f, 0, Row->particleDelay, 0, nullptr);
      Strike.angles.y = InstanceFacing(Battle.casterObject);
      Strike.updateCallback = &Spell0067InstanceAtBone;
      InstanceCues(&Strike, &StrikeCues, kInstanceCues);
      // A caster without timing entries is hit on the frame after the
      // strike.
      HitCountdown = Row->hitDelay + Row->particleDelay;
      if (HitCountdown < 1) HitCountdown = 1;
    }
  } else if (HitCountdown > 0) {
    if (--HitCountdown == 0) {
      if ((Battle.hitRecords[0].fifth & kCarriedFlag) != 0 && BattleContextActorObject(0) != nullptr) {
        Spell0067TargetPathStart();
      } else {
        Host::BattleHit(Battle.caster, -5, 0);
        HitSent = 1;
      }
    }
  }
  const int caster_done = CommandListStep(&CasterList);
  CommandListStep(&TargetList);
  if (PppUpdateAll() == 1 && HitSent == 1 && caster_done == 1) OnLoadedCountdown(node);
}

void Spell0067OnLoaded() {
  OnLoadedBindPrograms(Work);
  Row = &kCasterRows[Battle.caster >= 0 && Battle.caster < kCasterRowCount ? Battle.caster : 0];
  Vec4 c;
  ActorPlace(Battle.casterObject, &c);
  // Without a target the caster strikes where it stands.
  Vec4 d = c;
  if (void* target = BattleContextActorObject(0)) {
    Vec4 t;
    ActorPlace(target, &t);
    Mat4 m;
    Host::MatIdentity(&m);
    Host::MatRotateX(&m, &m, 0.0f);
    Host::MatRotateY(&m, &m, DirectionFacing(t.x - c.x, t.z - c.z));
    const Vec4 reach = {0.0f, 0.0f, BattleBodyWidth(0) + kReachMargin, 1.0f};
    Vec4 p;
    Host::VecTransform(&p, &m, &reach);
    Host::VecAdd(&d, &t, &p);
    d.w = 1.0f;
  }
  const float dx = c.x - d.x, dy = c.y - d.y, dz = c.z - d.z;
  const int32_t frames = static_cast<int32_t>(FSqrt(dx * dx + dy * dy + dz * dz) / kUnitsPerFrame);
  ActorMove(&Run, kCasterPosition, &d, 0.2f, 1.1f, 1.0f, frames);
  Run.delay = Row->strikeLead;
  Run.listState.ended = 1;
  StrikeCountdown = Row->strikeLead + frames - kStrikeBeforeArrival;
  if (StrikeCountdown <= 0) StrikeCountdown = 1;
  HitCountdown = 0;
  HitSent = 0;
  CommandListStartActor(kCasterPosition, &CasterList, kApproachItems);
  TargetList.ended = 1;
  TaskStart(&Spell0067MainTask, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0067OnLoaded);
