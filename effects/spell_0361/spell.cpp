// Effect 0361: the caster runs up to the first target, grabs it, lifts it and
// holds it at a bone of its hand while three series of objects play there,
// then throws it: the target flies off under gravity, bounces three times
// (hit at the first bounce), is put down and has its tint faded back. The
// main chain drives the caster; the throw task moves the target by setting
// its world matrix every frame until the main chain's release signal (word 0
// of the throw task's current wait entry) lets it fly.
#include "effects/families/step_chain/chain.h"

namespace {

constexpr auto kPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppScale,
                 ppp::pppColor, ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 4}, {3, 2}, {6, 3}}), kPrograms, 3);

constexpr int32_t kCasterLargeKind = 4161;
constexpr int32_t kHandBone = 281;
struct ThrowState {
  int32_t targetSpecial;  // non-zero: no tint calls
  int32_t casterLarge;
  HostTask* throwTask;
  int32_t count;  // frame and bounce counter of the throw task
  float targetMatrix[16];
  float holdExtra[16];  // handed over while the target is held; never written
  float velocity[4], acceleration[4], position[4];
  float bone[16], part[16];
};
constinit ThrowState S = {};

int32_t ChainTarget() { return ChainFirstTarget(); }

// Objects at the caster's hand: a glow as it grabs the target (detached after
// six frames), three sparks with each of its two later actions, a flash as it
// lets go; and the dust at each of the target's bounces.
constexpr ChainObject kHand(int32_t flags, float x, float y, float z, float rx, float ry, float rz, float scale,
                            int32_t display) {
  return ChainAtPoint(kHandBone, flags, scale, display).At(x, y, z).Turned(rx, ry, rz);
}
constexpr ChainObject kGrabGlow = kHand(0x100, 5, 0, 0, 0, 0, -90, 0.08f, 0);
constexpr ChainObject kHandSparkMiddle = kHand(0x100, 2, 0, 0, 0, 90, 10, 0.25f, 1);
constexpr ChainObject kHandSparkNear = kHand(0x100, 2, 0, 2, 0, 90, 10, 0.25f, 1);
constexpr ChainObject kHandSparkFar = kHand(0x100, 2, 0, -2, 0, 90, 10, 0.25f, 1);
constexpr ChainObject kReleaseFlash = kHand(0, 5, 0, 0, 0, 0, -90, 0.15f, 2);
constexpr ChainObject kBounceDust = ChainOnCharacter(0, 0x20, 0.15f, 3).At(0, -1.5f, 0);

int GrabGlowDetach(HostTask* task) {
  Host::HostTaskDetach(task);
  return ChainEndOnShowDone(task);
}
int GrabGlow(HostTask* task) {
  ChainObjectPlace(task, kGrabGlow, ChainCaster());
  ChainObjectShow(task, kGrabGlow);
  return ChainNextAfter(task, &GrabGlowDetach, 6);
}
int HandSparkMiddle(HostTask* task) { return ChainObjectStep(task, kHandSparkMiddle, ChainCaster()); }
int HandSparkNear(HostTask* task) { return ChainObjectStep(task, kHandSparkNear, ChainCaster()); }
int HandSparkFar(HostTask* task) { return ChainObjectStep(task, kHandSparkFar, ChainCaster()); }
int ReleaseFlash(HostTask* task) { return ChainObjectStep(task, kReleaseFlash, ChainCaster()); }
int BounceDust(HostTask* task) { return ChainObjectStep(task, kBounceDust, ChainTarget()); }

// --- the throw task ---

// Rows 0 to 2 of the target matrix at a tenth.
void ShrinkRows() {
  for (int i = 0; i < 12; ++i) S.targetMatrix[i] *= 0.1f;
}

// The target matrix at the throw position, turned by the given angles.
void PlaceTarget(float pitch) {
  const void* base = Host::WorldBaseMatrixGet();
  float angles[4] = {pitch, Host::CharacterGetTurnAngle(ChainTarget()), 0.0f, 0.0f};
  Host::AnglesWrap(angles);
  Host::MatFromAnglesTrans(S.targetMatrix, base, angles, S.position);
  ShrinkRows();
  Host::CharacterSetMatrix(ChainTarget(), S.targetMatrix, nullptr);
}

void AddMotion() {
  for (int i = 0; i < 4; ++i) S.velocity[i] += S.acceleration[i];
  for (int i = 0; i < 4; ++i) S.position[i] += S.velocity[i];
}

int ThrowEnd(HostTask* task) {
  Host::CharacterSetState(ChainTarget(), 0);
  ChainEndTask(task);
  return 0;
}

// Called once per frame until the tint is back: 11 calls.
int TintFade(HostTask* task) {
  if (!S.targetSpecial) {
    const float k = static_cast<float>(10 - S.count) / 10.0f;
    float add[4] = {24.0f * k, 16.0f * k, 0.0f, 0.0f};
    float mul[4] = {1.0f + 0.4f * k, 1.0f + 0.2f * k, 1.0f - 0.9f * k, 1.0f};
    Host::CharacterTintSet(ChainTarget(), add, mul);
  }
  S.count += 1;
  if (S.count > 10) {
    if (!S.targetSpecial) Host::CharacterTintEnd(ChainTarget());
    return ChainNextOnAction(task, &ThrowEnd, ChainTarget());
  }
  return 0;
}

int ThrowLand(HostTask* task) {
  Host::CharacterPlaceAt(ChainTarget(), &S.targetMatrix[12]);
  Host::CharacterMatrixRelease(ChainTarget());
  Host::CharacterRequestAction(ChainTarget(), 74);
  return ChainNext(task, &TintFade);
}

int ThrowFlight(HostTask* task) {
  AddMotion();
  int result = 0;
  if (S.velocity[1] >= 0.0f && S.position[1] >= 0.0f) {
    S.velocity[0] *= 0.6f;
    S.velocity[2] *= 0.6f;
    S.velocity[3] *= 0.6f;
    S.velocity[1] = -0.6f * S.velocity[1];
    for (float& a : S.acceleration) a *= 0.8f;
    S.position[1] = 0.0f;
    if (S.count == 0) Host::TargetHit(ChainTarget(), 2);
    ChainSpawn(&BounceDust);
    S.count += 1;
    if (S.count == 3) {
      S.count = 0;
      result = ChainNextOnAction(task, &ThrowLand, ChainTarget());
    }
  }
  PlaceTarget(0.0f);
  return result;
}

void Identities() {
  Host::MatIdentity(S.targetMatrix);
  Host::MatIdentity(S.bone);
  Host::MatIdentity(S.part);
}

int ThrowHold(HostTask* task) {
  Identities();
  const int32_t target = ChainTarget();
  if (S.count >= 5 && S.count <= 9) {
    AddMotion();
    PlaceTarget(0.05f * static_cast<float>(S.count));
  }
  if (S.count == 10) {
    Host::CharacterRequestAction(target, 73);
    Host::CharacterSetAutoControl(target, 0);
  }
  if (S.count >= 10) {
    if (const float* b =
            static_cast<const float*>(Host::ActorGetBoneMatrix(Host::CharacterGetActorB(ChainCaster()), kHandBone)))
      for (int i = 0; i < 16; ++i) S.bone[i] = b[i];
    Host::MatNormalize(S.bone);
    float angles[4] = {0.0f, Host::AngleWrap(Host::CharacterGetTurnAngle(target) + kHalfPi), 0.0f, 0.0f};
    Host::CharacterGetPartMatrix(target, Host::CharacterGetPartHandle(target, 6), S.part, angles);
    Host::MatMultiply(S.targetMatrix, S.bone, S.part);
    Host::CharacterSetMatrix(target, S.targetMatrix, S.holdExtra);
  }
  S.count += 1;
  if (static_cast<int32_t>(ChainEntry(task).word0) > 0) {
    if (!S.targetSpecial) {
      Host::CharacterTintBegin(target);
      float add[4] = {24.0f, 16.0f, 0.0f, 0.0f};
      float mul[4] = {1.4f, 1.2f, 0.1f, 1.0f};
      Host::CharacterTintSet(target, add, mul);
    }
    Host::CharacterSetReleased(target, 1);
    Host::CharacterSetAutoControl(target, 1);
    ChainCopyVec(S.position, Host::CharacterGetPointPosition(target, 0));
    float f[4];
    ChainCopyVec(f, Host::CharacterGetFacingVector(ChainCaster()));
    ChainSetVec(S.velocity, -2.0f * f[0], 2.0f - 2.0f * f[1], -5.0f * f[2], -2.0f * f[3]);
    ChainSetVec(S.acceleration, 0.0f, 1.0f, 0.1f * f[2], 0.0f);
    S.count = 0;
    Host::CharacterRequestAction(target, 72);
    Host::HostTaskSetUpdate(task, &ThrowFlight);
  }
  return 0;
}

int ThrowStart(HostTask* task) {
  S.count = 0;
  ChainCopyVec(S.position, Host::CharacterGetPointPosition(ChainTarget(), 0));
  float f[4];
  ChainCopyVec(f, Host::CharacterGetFacingVector(ChainCaster()));
  ChainSetVec(S.velocity, f[0], -1.0f, f[2], 0.0f);
  Host::VecNormalizeInPlace(S.velocity);
  for (float& v : S.velocity) v *= 1.5f;
  for (int i = 0; i < 3; ++i) S.acceleration[i] = S.velocity[i] / -6.0f;
  Host::HostTaskSetUpdate(task, &ThrowHold);
  return 0;
}

// --- the main chain ---

int S12(HostTask* task) { return StepChainWaitEndStep(task); }

int S11(HostTask* task) {
  Host::HostTaskContextFinish();
  Host::CharacterMoveTo(ChainCaster(), 1, 0, 0, 30, 32, 32, 0.0f, 0, 0, 0);
  return ChainNextOnMove(task, &S12, ChainCaster());
}

int S10(HostTask* task) {
  Host::HostTaskPlaySound(1);
  if (S.throwTask != nullptr) ChainEntry(S.throwTask).word0 += 1;
  ChainSpawn(&ReleaseFlash);
  return ChainNextOnAction(task, &S11, ChainCaster());
}

int S9(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 178);
  return ChainNextAfter(task, &S10, 22);
}

// S7 and S8: a second action at the hand with three objects.
template <HostStepRoutine NextStep>
int HandSeries(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 177);
  ChainSpawn(&HandSparkMiddle);
  ChainSpawn(&HandSparkNear);
  ChainSpawn(&HandSparkFar);
  return ChainNextOnAction(task, NextStep, ChainCaster());
}

int S6(HostTask* task) {
  Host::HostTaskPlaySound2(2);
  return ChainNextOnAction(task, &HandSeries<&HandSeries<&S9>>, ChainCaster());
}

int S5(HostTask* task) {
  S.throwTask = ChainSpawn(&ThrowStart);
  ChainSpawn(&GrabGlow);
  return ChainNextAfter(task, &S6, 20);
}

int S4(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 176);
  return ChainNextAfter(task, &S5, 25);
}

int S3(HostTask* task) {
  const int32_t caster = ChainCaster();
  Host::CharacterRequestAction(caster, 16);
  const float d = (Host::CharacterGetSizeClass(ChainTarget()) >= 1 ? 4.0f : 0.0f) + (S.casterLarge ? 9.0f : 5.0f);
  Host::CharacterMoveTo(caster, 2, 0, 0, 30, 32, 32, d, 0, 0, 0);
  Host::HostTaskPlaySound(0);
  return ChainNextOnMove(task, &S4, caster);
}

int Spell0361FirstStep(HostTask* task) {
  S.targetSpecial = Host::CharacterCheckSpecial(ChainTarget());
  S.throwTask = nullptr;
  S.casterLarge = Host::CharacterGetKind(ChainCaster()) == kCasterLargeKind ? 1 : 0;
  Host::HostTaskSoundPrepare(2, 0);
  return ChainNextOn(task, &StepChainOpeningStep<&S3>, &HostFwd_HostWaitChainStart);
}

}  // namespace

STEP_CHAIN_EFFECT(361, &Spell0361FirstStep);
