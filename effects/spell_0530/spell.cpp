// Effect 0530: a follow-up caster motion chosen from the caster's current
// action, an aura program on the caster, an impact on the first target when
// the host marks the hit, the hit itself and a short draw-colour fade. The
// pose (which action the caster came from) is kept from one play to the
// next while the plug-in stays loaded, and chooses the aura's offset and the
// table played (both tables have the same rows).
#include "effects/families/event_table/event_table.h"
#include "frame/host_table.h"
#include "fxlib/matrix_translation.h"

namespace {

TIMED_RESOURCES(Resources, PackageCounts({{6, 2}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppMatrixXYZ, ppp::pppDrawShape),
                2, nullptr);

constexpr int32_t kImpactProgram = 0;
constexpr int32_t kAuraProgram = 1;
constexpr float kAuraScale = 0.32f;
constexpr float kImpactScale = 0.23f;
constexpr int32_t kHitBit = 4;
constexpr int32_t kMotionDone = -1;

constinit int32_t PoseFlag = 0;  // kept across plays
constinit int32_t HitBit = 0;
constinit void* CasterActor = nullptr;
constinit PppHostInstance AuraRecord = {};
constinit PppHostInstance ImpactRecord = {};
constinit Vec4 AuraSoundAt = {};
constinit int32_t DrawAlpha = 0;
constinit TimedCallbackState PoseTables[2] = {};
constinit TimedCallbackState* PlayedTable = nullptr;

int PoseMotionStart(void*) {
  const int32_t action = Host::CharacterGetAction(EventCaster);
  int32_t motion = -1;
  if (action == 177 || action == 178) motion = 178;
  if (action == 185 || action == 186) motion = 186;
  if (motion >= 0) Host::CharacterStartMotion(EventCaster, motion);
  return 1;
}

int PoseMotionWait(void*) {
  if (Host::CharacterMotionDone(EventCaster) != kMotionDone) return 1;
  Host::CharacterSetState(EventCaster, 0);
  return 0;
}

int AuraStart(void* record) {
  Mat4 m = {};
  Host::ActorGetMatrix(CasterActor, &m);
  TimedInstanceStart(record, kAuraProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, kAuraScale);
  AuraSoundAt = MatRow(m, 3);
  Host::SoundPlayAt(TimedSounds[0], &AuraSoundAt, 256);
  return 1;
}

// The aura rides on the caster at an offset that depends on the pose.
int AuraStep(void* record) {
  Mat4 actor = {}, m = {};
  Host::ActorGetMatrix(CasterActor, &actor);
  const Mat4 up = TimedDiagonal(1000.0f), down = TimedDiagonal(kAuraScale);
  Host::MatMultiply(&m, &actor, &up);
  const Vec4 offset = PoseFlag == 0 ? Vec4{0.0f, -10.0f, -29.0f, 1.0f} : Vec4{0.0f, -7.899995f, -38.59977f, 1.0f};
  Vec4 t = {};
  Host::VecTransform(&t, &m, &offset);
  MatTranslationSet(&m, t);
  Host::MatMultiply(&m, &m, &down);
  Host::MatCopy(WorldMatrix, &m);
  static_cast<PppHostInstance*>(record)->scale = Vec4{kAuraScale, kAuraScale, kAuraScale, 1.0f};
  return TimedStepInWorld(record);
}

int ImpactStart(void* record) {
  Vec4 p = {};
  Host::ActorGetPointPosition(EventTargetActor, 16, &p);
  PppHostInstance* r = TimedInstanceStart(record, kImpactProgram, p, kImpactScale);
  if (HitBit != 0) Host::SoundPlayAt(TimedSounds[1], &r->position, 256);
  return 1;
}

// Without the host's mark the impact ends at once (and is released).
int ImpactStep(void* record) {
  if (HitBit == 0) return 0;
  static_cast<PppHostInstance*>(record)->scale = Vec4{kImpactScale, kImpactScale, kImpactScale, 1.0f};
  Mat4 actor = {}, m = {};
  Host::ActorGetMatrix(EventTargetActor, &actor);
  const Mat4 up = TimedDiagonal(1000.0f), down = TimedDiagonal(kImpactScale);
  Host::MatMultiply(&m, &actor, &up);
  Vec4 p = {};
  Host::ActorGetPointPosition(EventTargetActor, 16, &p);
  MatTranslationSet(&m, p);
  Host::MatMultiply(&m, &m, &down);
  Host::MatCopy(WorldMatrix, &m);
  return TimedStepInWorld(record);
}

int DimStart(void*) {
  DrawAlpha = 128;
  return 1;
}

// 128 down by 12.8 per frame (truncated): ten frames to 0.
int DimStep(void*) {
  int32_t a = static_cast<int32_t>(static_cast<float>(DrawAlpha) - 12.8f);
  if (a < 0) a = 0;
  if (a > 128) a = 128;
  DrawAlpha = a;
  Host::DrawColorSet(96, 96, 96, a);
  return a == 0 ? 0 : 1;
}

constexpr TimedCallbackRow kRows[] = {
    {0, kTimedUntilDone, &PoseMotionStart, &PoseMotionWait, nullptr, nullptr},
    {22, kTimedUntilDone, &AuraStart, &AuraStep, &TimedRowInstanceRelease, &AuraRecord},
    {52, kTimedUntilDone, &ImpactStart, &ImpactStep, &TimedRowInstanceRelease, &ImpactRecord},
    {52, 1, &TargetHitStart, nullptr, nullptr, nullptr},
    {37, kTimedUntilDone, &DimStart, &DimStep, nullptr, nullptr},
};
constexpr int32_t kRowCount = sizeof kRows / sizeof kRows[0];

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.registerRange = 1, .sounds = 2});
  EventCaster = Host::EffectGetCasterId(handle);
  CasterActor = Host::CharacterGetActor(EventCaster);
  EventTarget = EventFirstTarget();
  EventTargetActor = Host::CharacterGetActor(EventTarget);
  const int32_t action = Host::CharacterGetAction(EventCaster);
  if (action == 177) PoseFlag = 0;
  if (action == 185) PoseFlag = 1;
  int32_t flags = 0;
  Host::BattleGetHitFlags(handle, EventTarget, &flags, 0, nullptr, 0, 0, 0);
  HitBit = (flags & kHitBit) != 0 ? 1 : 0;
  TimedCallbackSetup(&PoseTables[0], kRows, kRowCount);
  TimedCallbackSetup(&PoseTables[1], kRows, kRowCount);
  PlayedTable = &PoseTables[PoseFlag != 0 ? 1 : 0];
  return 1;
}

constexpr TimedSelfEndingForm kDraw = {
    .state = &PlayedTable,
    .pauseFlag = 0,
    .flushAtEnd = 1,
    .soundItem = nullptr,
    .soundAt = nullptr,
};

}  // namespace

TIMED_TABLE_EFFECT(530, Resources, OverlayGroup::G7, &Start, &WorkAreaFreeEnd, &FrameStartupWait,
                   &TimedTableSelfEndingDraw<kDraw>);
