#include "effects/families/event_table/prop_strike.h"

#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"
#include "fxlib/standard_frame.h"
#include "fxlib/timed_table.h"

constinit StrikeRecord StrikeRecordsOf[kStrikeRecords] = {};
constinit int32_t StrikeTotal = 0;
constinit int32_t StrikeActive = 0;
constinit int32_t AllStruck = 0;
constinit Vec4 PropPoint = {};
constinit PppHostInstance StrikeBaseRecord = {}, StrikeColumnRecord = {}, StrikeOrbRecord = {};
constinit TimedCallbackState PropStrikeTable = {};
constinit const FrameTableForm kPropStrikeDraw = {&PropStrikeTable, &TimedSounds[0], &PropPoint};

namespace {

constexpr float kColumnLift = 1.809998f;
constexpr int16_t kAlphaFall = 136;
constexpr int32_t kCasterMotion = 114;
constexpr int32_t kMotionDone = -1;

constinit void* CasterActor = nullptr;
constinit const uint8_t* CharacterList = nullptr;
constinit int32_t CharacterCount = 0;
constinit Mat4 PropFrame = {};
constinit Mat4 PropMatrix = {};
constinit Vec4 OrbOffset = {};
constinit int32_t CasterMotionStarted = 0;

// In front of the caster by its width and 22.1, a little raised.
void PropFrameBuild() {
  Mat4 m = {};
  Host::ActorGetMatrix(CasterActor, &m);
  for (int r = 0; r < 3; ++r) {
    const Vec4 v = Vec3Normalised(MatRow(m, r));
    m.m[4 * r] = v.x, m.m[4 * r + 1] = v.y, m.m[4 * r + 2] = v.z;
  }
  const float w = Host::ActorGetBaseWidth(CasterActor);
  const float reach = -(w + 22.099638f);
  m.m[12] += m.m[8] * reach;
  m.m[13] += m.m[9] * reach;
  m.m[14] += m.m[10] * reach;
  m.m[13] -= 21.199924f;
  PropFrame = m;
  PropPoint = MatRow(m, 3);
}

void AttachProp() {
  const Mat4 s = TimedDiagonal(0.00075f);
  Host::MatMultiply(&PropMatrix, &PropFrame, &s);
  Host::ActorAttachMatrix(PropObject, &PropMatrix);
  MotionListStepGlobal();
}

// The column's and the orb's common tail: once every strike has ended the
// program fades out in about 30 frames, and the row ends.
int FadeOnceStruck(void* record) {
  if (AllStruck == 0) return 1;
  int16_t& alpha = TimedAlpha(record);
  alpha = static_cast<int16_t>(alpha - kAlphaFall);
  return alpha < 1 ? 0 : 1;
}

}  // namespace

void PropStrikeStart(EffectHandle handle) {
  Host::ExtraResourceLoad(kPropResource);
  Host::ExtraResourceLoadPart(kPropResource, 1);
  EventCaster = Host::EffectGetCasterId(handle);
  CasterActor = Host::CharacterGetActor(EventCaster);
  int32_t count = 0;
  CharacterList = static_cast<const uint8_t*>(Host::CharacterListGet(handle, &count, 0));
  CharacterCount = CharacterList != nullptr && count > 0 ? count : 0;
  PropFrameBuild();
  StrikeTotal = StrikeActive = AllStruck = 0;
}

int PropStrikeTableStart(EffectHandle handle, const TimedCallbackRow* rows, int32_t n) {
  TimedTableStartSequence(handle, TimedStartForm{.registerRange = 1, .sounds = 2});
  PropStrikeStart(handle);
  TimedCallbackSetup(&PropStrikeTable, rows, n);
  return 1;
}

int StrikeDimStep(void*) { return ScreenDimStep(AllStruck, 1); }

int StrikeBaseStart(void* record) {
  TimedInstanceStart(record, 0, Vec4{PropPoint.x, PropPoint.y + 1.0f, PropPoint.z, 1.0f}, 0.04275f);
  return 1;
}

// The prop's scale and rotation are the prop effects' own (0.75, no turn):
// the frame below already carries them.
int StrikePropStart(void*) {
  PropDone = 0;
  PropMake(PropMaking::CreateFirst);
  MotionListStart(&GlobalMotionPlayer, kPropMotions, PropObject);
  return 1;
}

int StrikePropHoldStep(void*) {
  AttachProp();
  return PropDone == 0 ? 1 : 0;
}

int StrikePropFollowStep(void*) {
  PropFrameBuild();
  AttachProp();
  return PropDone == 0 ? 1 : 0;
}

int StrikeColumnStart(void* record) {
  TimedInstanceStart(record, 2, Vec4{PropPoint.x, PropPoint.y + kColumnLift, PropPoint.z, 1.0f}, 0.0375f);
  return 1;
}

int StrikeColumnStep(void* record) {
  PppHostInstance* r = static_cast<PppHostInstance*>(record);
  r->position = Vec4{PropPoint.x, PropPoint.y + kColumnLift, PropPoint.z, 1.0f};
  r->scale = Vec4{0.0375f, 0.0375f, 0.0375f, 1.0f};
  TimedInstanceStepLooping(record, 2);
  return FadeOnceStruck(record);
}

int StrikeOrbStart(void* record) {
  TimedInstanceStart(record, 3, PropPoint, 0.075f);
  OrbOffset = Vec4{0.0f, 4.999995f, -8.599927f, 1.0f};
  return 1;
}

int StrikeOrbStep(void* record) {
  Host::VecTransform(&static_cast<PppHostInstance*>(record)->position, &PropFrame, &OrbOffset);
  TimedInstanceStepLooping(record, 3);
  return FadeOnceStruck(record);
}

// Every listed character's strike is set up at once (at most 64); the
// first is opened now.
int StrikeHitsStart(void*) {
  StrikeTotal = CharacterCount < kStrikeRecords ? CharacterCount : kStrikeRecords;
  StrikeActive = 1;
  for (int i = 0; i < StrikeTotal; ++i) {
    StrikeRecord& s = StrikeRecordsOf[i];
    s.character = CharacterList[i];
    int32_t flags = 0;
    Host::BattleGetHitFlags(CurrentEffectHandle, s.character, &flags, 0, nullptr, 0, 0, 0);
    s.flag = flags & 1;
    s.countdown = kStrikeCountdown;
    Host::ActorGetPointPosition(Host::CharacterGetActor(s.character), 16, &s.position);
    TimedInstanceStart(&s.instance, 1, s.position, 0.1875f);
  }
  return 1;
}

// A strike runs 35 frames; on its 15th it hits its character and opens the
// next strike, which takes its first frame in the same call.
int StrikeHitsStep(void*) {
  for (int i = 0; i < StrikeActive && i < StrikeTotal; ++i) {
    StrikeRecord& s = StrikeRecordsOf[i];
    if (s.countdown == 0) continue;
    if (s.countdown == kStrikeCountdown) Host::SoundPlayAt(TimedSounds[1], &s.position, 256);
    s.instance.scale = Vec4{0.1875f, 0.1875f, 0.1875f, 1.0f};
    TimedRowInstanceStep(&s.instance);
    const int32_t was = s.countdown;
    s.countdown -= 1;
    if (was == kStrikeHitAt) {
      StrikeActive = StrikeActive + 1 < StrikeTotal ? StrikeActive + 1 : StrikeTotal;
      Host::BattleHit(CurrentEffectHandle, s.character, 0);
    }
    if (s.countdown == 0) TimedRowInstanceRelease(&s.instance);
  }
  for (int i = 0; i < StrikeTotal; ++i)
    if (StrikeRecordsOf[i].countdown != 0) return 1;
  AllStruck = 1;
  return 0;
}

int StrikePropFadeStart(void*) {
  PropFade = 1.0f;
  return 1;
}

int StrikePropFadeStep(void*) {
  if (AllStruck == 0) return 1;
  PropFadeStep(0.033333f);
  Host::ActorFadeTo(PropObject, PropFade, 0);
  if (PropFade == 0.0f) {
    PropDone = 1;
    return 0;
  }
  return 1;
}

int StrikeColourDimStart(void*) {
  Host::SceneFlagsSet(4);
  ScreenDim.level = 1.0f;
  return 1;
}

int StrikeColourDimStep(void*) {
  if (ScreenDimLevelStep(AllStruck) == 0) return 0;
  ScreenDimApplyColors();
  return 1;
}

int StrikeColourDimEnd(void*) {
  Host::SceneFlagsClear(4);
  return 1;
}

int StrikeCasterMotionStart(void*) {
  CasterMotionStarted = 0;
  return 1;
}

// The caster's motion starts with the last strike but one (with the only
// strike when there is one, and with the hits' start when the list is
// empty); the row ends once the motion is done.
int StrikeCasterMotionStep(void*) {
  if (CasterMotionStarted == 0) {
    if ((StrikeTotal <= 1 && StrikeActive >= 1) || StrikeActive == StrikeTotal - 1) {
      Host::CharacterStartMotion(EventCaster, kCasterMotion);
      CasterMotionStarted = 1;
    }
    return 1;
  }
  return Host::CharacterMotionDone(EventCaster) == kMotionDone ? 0 : 1;
}
