// Effect 0020: when the host reports the first participant affected, every
// other battle character is hidden, a full-screen overlay fades in and the
// colour scale dims; on the opaque overlay a host sequence plays with the
// first participant under two camera-facing programs. When the sequence
// reports state 5 the overlay steps down, the participants' levels return
// to 0 and the effect ends. A first participant the host does not report
// affected gets one hit on all targets and the effect ends at once.
//
// The overlay, its tint and a step counter are table C, stepped by a render
// pass the effect registers; the far program (A), the near program (B) and
// the sequence (D) advance only on passes with a fully opaque overlay.
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"
#include "fxlib/ppp_update.h"

namespace {

TIMED_RESOURCES(Resources, PackageCounts({{6, 1}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
                             ppp::pppDrawShape),
                2, nullptr);

constexpr int32_t kNearProgram = 0;
constexpr int32_t kFarProgram = 1;
constexpr int32_t kMaxParticipants = 48;  // the caster and up to 32 targets, with room
constexpr int32_t kAllCharacters = 16;
constexpr int32_t kSequenceDone = 5;
constexpr int32_t kCounterTop = 7;
constexpr int32_t kNoPass = -1;
constexpr float kFarScaleX = 0.17596f;
constexpr float kMarkScale = 0.13197f;
constexpr float kFarDistance = 72.0f;
constexpr float kNearDistance = 70.0f;
constexpr int32_t kNearHoldFrames = 75;
constexpr int16_t kHalfAlpha = 2048;
constexpr float kOverlayStep = 0.025f;
constexpr float kTintStep = 1.0f / 30.0f;

constinit int32_t ParticipantCount = 0;
constinit int32_t FirstParticipant = -1;
constinit void* ParticipantActors[kMaxParticipants] = {};
constinit void* Attachments[2] = {};
constinit int32_t PerformFlag = 0;
constinit TimedCallbackState TableA = {}, TableB = {}, TableC = {}, TableD = {};
constinit PppHostInstance FarRecord = {}, NearRecord = {};

// The play's state, set again by every start.
constinit float OverlayAlpha = 0.0f;
constinit float Tint = 0.0f;
constinit int32_t StepCounter = 0;
constinit int32_t Ending = 0;
constinit int32_t Done = 0;
constinit float NearDistance = kNearDistance;
constinit float NearStepSize = 1.0f;
constinit int32_t PassHandle = kNoPass;
constinit int32_t Shown = 0;            // the characters are hidden and the levels raised
constinit int32_t HitSent = 0;
constinit int32_t SequenceStarted = 0;

void SetLevels(int32_t level) {
  for (int32_t i = 0; i < ParticipantCount; ++i)
    if (ParticipantActors[i] != nullptr) Host::ActorSetLevel(ParticipantActors[i], level);
  for (void* a : Attachments)
    if (a != nullptr) Host::ActorSetLevel(a, level);
}

void ShowAll() {
  int32_t n = 0;
  const uint8_t* list = static_cast<const uint8_t*>(Host::BattleGetCharacterList(kAllCharacters, &n));
  for (int32_t i = 0; list != nullptr && i < n; ++i) Host::CharacterSetVisible(list[i], 1);
}

// --- table A and B: the far and near programs facing the camera ---

// M = transposed view matrix x diag(sx, s, s), moved `distance` along the
// view axis, as the world matrix of the record's step; a finished program
// is released and ends the row.
int FacingStep(void* record, float sx, float s, float distance) {
  Mat4 projection = {}, view = {}, t = {}, m = {};
  Host::CameraGetProjectionMatrix(&projection);
  Host::CameraGetViewMatrix(&view);
  Host::MatTranspose(&t, &view);
  const Mat4 d = TimedDiagonal(sx, s, s);
  Host::MatMultiply(&m, &t, &d);
  const Vec4 along = {0.0f, 0.0f, distance, 0.0f};
  Vec4 at = {};
  Host::VecTransform(&at, &m, &along);
  m.m[12] += at.x, m.m[13] += at.y, m.m[14] += at.z;
  Host::MatCopy(WorldMatrix, &m);
  if (TimedStepInWorld(record) != 0) return 1;
  TimedRowInstanceReleaseStarted(record);
  return 0;
}

int FarStart(void* record) {
  TimedInstanceStart(record, kFarProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, kMarkScale)->scale.x = kFarScaleX;
  return 1;
}

int FarStep(void* record) {
  TimedAlpha(record) = kHalfAlpha;
  return FacingStep(record, kFarScaleX, kMarkScale, kFarDistance);
}

int NearStart(void* record) {
  TimedInstanceStart(record, kNearProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, kMarkScale);
  return 1;
}

// Held at 70 units until table-B frame 75, then rushing in ever faster
// while it fades.
int NearStep(void* record) {
  if (TableB.frame <= kNearHoldFrames) {
    TimedAlpha(record) = kHalfAlpha;
  } else {
    NearDistance -= NearStepSize;
    NearStepSize += 1.0f;
    TimedAlpha(record) = static_cast<int16_t>(static_cast<float>(TimedAlpha(record)) * 0.8f);
  }
  return FacingStep(record, kMarkScale, kMarkScale, NearDistance);
}

// --- table C: the step counter, the tint and the overlay ---

int CounterStep(void*) {
  if (TableC.frame % 5 == 0 && StepCounter < kCounterTop) StepCounter += 1;
  return StepCounter == kCounterTop ? 0 : 1;
}

int TintStep(void*) {
  if (Ending == 0) {
    Tint += kTintStep;
    if (Tint > 1.0f) Tint = 1.0f;
  } else {
    Tint -= kTintStep;
    if (Tint < 0.0f) Tint = 0.0f;
  }
  const float c = 1.0f - 0.5f * Tint;
  Host::ScreenSetColorScale(c, c, c, 1.0f);
  return Tint == 0.0f ? 0 : 1;
}

void OverlayDraw(float a, float left, float top, float right, float bottom) {
  Host::ScreenPassBegin(0);
  Host::ScreenPassSetColor(1.0f, 1.0f, 1.0f, a);
  Host::ScreenPassSetScale(1.0f, 1.0f);
  Host::ScreenPassSetOffset(((left + right) * 0.5f - 0.001953125f) * 0.5f + 0.5f,
                            ((top + bottom) * 0.5f - 0.002704327f) * 0.5f + 0.5f, 0.0f, 0.0f);
}

int OverlayStep(void*) {
  if (Ending == 0) {
    if (TableC.frame > 5) {
      OverlayAlpha += kOverlayStep;
      if (OverlayAlpha > 1.0f) OverlayAlpha = 1.0f;
    }
  } else {
    OverlayAlpha -= kOverlayStep;
    if (OverlayAlpha < 0.0f) OverlayAlpha = 0.0f;
  }
  OverlayDraw(OverlayAlpha / 1.1f, -1.0078125f, -1.0f, 0.9921875f, 1.0f);
  if (StepCounter == kCounterTop) Host::ActorDrawBegin();
  if (Ending == 0) return 1;
  SetLevels(0);
  Done = 1;
  return 0;
}

// --- table D: the host sequence ---

int SequenceStart(void*) {
  Host::SequenceStart();
  Host::SequenceSetCharacter(FirstParticipant);
  SequenceStarted = 1;
  return 1;
}

int SequenceWait(void*) {
  if (Host::SequenceState() != kSequenceDone) return 1;
  Ending = 1;
  return 0;
}

// Ends only a sequence this play began (a flush can reach the row before
// its start frame).
int SequenceEnd(void*) {
  if (SequenceStarted == 0) return 1;
  SequenceStarted = 0;
  Host::SequenceEnd();
  return 1;
}

constinit const TimedCallbackRow kRowsA[] = {
    {0, kTimedUntilDone, &FarStart, &FarStep, &TimedRowInstanceReleaseStarted, &FarRecord}};
constinit const TimedCallbackRow kRowsB[] = {
    {15, kTimedUntilDone, &NearStart, &NearStep, &TimedRowInstanceReleaseStarted, &NearRecord}};
constinit const TimedCallbackRow kRowsC[] = {
    {80, kTimedUntilDone, nullptr, &CounterStep, nullptr, nullptr},
    {100, kTimedUntilDone, nullptr, &TintStep, nullptr, nullptr},
    {0, kTimedUntilDone, nullptr, &OverlayStep, nullptr, nullptr},
};
constinit const TimedCallbackRow kRowsD[] = {
    {90, kTimedUntilDone, &SequenceStart, &SequenceWait, &SequenceEnd, nullptr}};

// --- frame ---

// The host's render pass: table C every pass; tables B, A and D, with the
// package group loaded again, only while the overlay is fully opaque.
int Pass() {
  *PppStepState = PppStepBuffer;
  Host::DrawFlush(0, 0);
  Host::SceneSetDistance(0, 0);
  Host::SceneSetDistance(1, 0);
  TimedCallbackStep(&TableC);
  if (OverlayAlpha == 1.0f) {
    Host::ViewReset(0);
    Host::ResourceLoadRange(ThisEffect.package, 0, 1000, kFrameResourceGroup);
    Host::ResourceGroupFlush(kFrameResourceGroup);
    Host::ResourceGroupRefresh(kFrameResourceGroup);
    Host::ResourceGroupCommit(kFrameResourceGroup);
    TimedCallbackStep(&TableB);
    TimedCallbackStep(&TableA);
    TimedCallbackStep(&TableD);
  }
  return 1;
}

void FlushTables() {
  TimedCallbackFlush(&TableA);
  TimedCallbackFlush(&TableB);
  TimedCallbackFlush(&TableC);
  TimedCallbackFlush(&TableD);
}

// Gives back what the effect still holds of the host: the pass (removed
// once, the handle then reads -1), the raised levels and the hidden
// characters.
void Restore() {
  if (PassHandle != kNoPass) {
    Host::RenderPassRemove(PassHandle);
    Host::RenderPassEnable(0);
    PassHandle = kNoPass;
  }
  if (Shown == 0) return;
  Shown = 0;
  SetLevels(0);
  ShowAll();
}

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.loadRange = 0, .registerRange = 1, .sounds = 1});
  TimedCallbackSetup(&TableA, kRowsA, 1);
  TimedCallbackSetup(&TableB, kRowsB, 1);
  TimedCallbackSetup(&TableC, kRowsC, 3);
  TimedCallbackSetup(&TableD, kRowsD, 1);
  StepCounter = 0;
  FrameDrawCount = 0;
  OverlayAlpha = Tint = 0.0f;
  Ending = Done = Shown = HitSent = SequenceStarted = 0;
  NearDistance = kNearDistance;
  NearStepSize = 1.0f;
  PassHandle = kNoPass;

  int32_t n = 0;
  const uint8_t* list = static_cast<const uint8_t*>(Host::EffectGetParticipants(handle, &n));
  ParticipantCount = list == nullptr || n < 0 ? 0 : (n < kMaxParticipants ? n : kMaxParticipants);
  for (int32_t i = 0; i < ParticipantCount; ++i) ParticipantActors[i] = Host::CharacterGetActor(list[i]);
  FirstParticipant = ParticipantCount > 0 ? list[0] : -1;
  Attachments[0] = Attachments[1] = nullptr;
  if (ParticipantCount > 0) {
    Attachments[0] = Host::CharacterGetAttachment(FirstParticipant, 0);
    Attachments[1] = Host::CharacterGetAttachment(FirstParticipant, 1);
  }
  Host::BattleGetValue(0);
  Host::BattleGetValue(1);
  PerformFlag = 0;
  if (ParticipantCount > 0) {
    int32_t flags = 0;
    Host::BattleGetHitFlags(handle, FirstParticipant, nullptr, 0, &flags, 0, 0, 0);
    const int32_t status = Host::CharacterGetStatusFlags(FirstParticipant);
    PerformFlag = ((flags & 1) != 0 || (status & 1) != 0) ? 1 : 0;
  }
  return 1;
}

// The start-up wait (load request 1); once loaded and performing, the first
// call registers the pass, raises the participants' levels and hides every
// other character.
int Calc() {
  const int r = FrameStartupWaitAlt();
  if (r == 0 || FrameLoaded == 0) return r;
  if (PerformFlag == 0 || Shown != 0 || Done != 0) return 1;
  Shown = 1;
  PassHandle = static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::RenderPassAdd(&Pass, 0, 0, 0)));
  Host::RenderPassEnable(1);
  SetLevels(1);
  int32_t n = 0;
  const uint8_t* all = static_cast<const uint8_t*>(Host::BattleGetCharacterList(kAllCharacters, &n));
  for (int32_t i = 0; all != nullptr && i < n; ++i) Host::CharacterSetVisible(all[i], 0);
  const uint8_t* list = static_cast<const uint8_t*>(Host::EffectGetParticipants(CurrentEffectHandle, &n));
  for (int32_t i = 0; list != nullptr && i < n; ++i) Host::CharacterSetVisible(list[i], 1);
  return 1;
}

// Not performing: the one hit on all targets and the end. Done: the tables
// flushed, what the effect changed given back, the end.
int Draw() {
  if (FrameLoaded == 0) return 0;
  TimedDrawHead();
  if (PerformFlag == 0) {
    if (HitSent == 0) {
      HitSent = 1;
      Host::BattleHit(CurrentEffectHandle, -5, 0);
    }
    Host::EffectReportFinished(CurrentEffectHandle);
    return 1;
  }
  if (Done != 0) {
    FlushTables();
    Restore();
    Host::EffectReportFinished(CurrentEffectHandle);
    return 1;
  }
  if (FrameDrawCount == 0) Host::SoundPlay(TimedSounds[0], 64, 256);
  FrameDrawCount += 1;
  return 1;
}

// Also gives back what a play that never reached its done path still holds.
int End() {
  Host::ActorDrawEnd();
  Host::ScreenSetColorScale(1.0f, 1.0f, 1.0f, 1.0f);
  FlushTables();
  Restore();
  Host::WorkAreaFree(FrameWorkArea);
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT(20, Resources, OverlayGroup::G7, &Start, &End, &Calc, &Draw);
