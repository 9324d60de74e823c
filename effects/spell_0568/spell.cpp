// Effect 0568: effect 0304's choreography from its frame 243 on, played on
// the caster alone at its own place: the caster, drawn through a matrix of
// the effect's own, appears inside rising rings, bobs, sinks and is dropped
// back while debris is thrown; the opening is compressed into frame 0. Its
// camera script is effect 0304's from frame 165 on.
#include "effects/families/lift_drop/lift_drop.h"
#include "frame/fmath.h"
#include "fxlib/battle_context.h"
#include "fxlib/matrix_translation.h"

using namespace lift_drop;

namespace {

LIFT_DROP_PACKAGES(7);

constexpr SoundCueItem kRingCues[] = {{kCueWait, 36, 0, 0}, {kCuePlayTracked, 3, 0, 256}, {kCueEnd, 0, 0, 0}};

constexpr CommandItem kCasterList1[] = {{193, kCmdEnd}};
constexpr CommandItem kCasterList2[] = {{194, kCmdWaitMotion}, {203, kCmdEnd}};
constexpr CommandItem kCasterList3[] = {
    {kCmdMotionFrame0, 0}, {206, kCmdWaitMotion}, {kCmdMotionFrame0, 0}, {196, kCmdEnd}};

constexpr float kCameraEye0[3] = {-0.5f, -15.0f, -15.0f};
constexpr float kCameraTarget0[3] = {-0.5f, -15.0f, 0.0f};

int Spell0568Opening(ScriptContext*) {
  LiftDropWorkArea& w = W();
  Vec4 at = w.front;
  at.y -= 0.2f;
  StartIn(Manager1(), 2, 0.003f, 2, 50, at);
  at = w.front;
  at.y -= 0.5f;
  PppInstance* p1 = StartIn(Manager1(), 1, 0.035f, 1, 0, at);
  p1->offset.x = -0.7f;
  LiftDropSounds(p1, kRingCues);
  ColorFadeStart(&w.dim, 30, 1.0f, 0.5f, 0);
  ValueFadeStart(&w.scalarA, 80, 0, 35, 28);
  ValueFadeStart(&w.scalarB, 80, 40, 102, 76);
  ShakeStart(&w.shakeA, {1.0f, 1.0f}, {4.0f, 4.0f}, 0.0131578948f, 102, 76);
  return 0;
}

int Spell0568CasterSinkStep(ScriptContext*) {
  W().casterPosition.y -= 1.0f;
  return 0;
}

int Spell0568DropStart(ScriptContext*) {
  W().casterPosition.y = W().base.y - 120.0f;
  return 0;
}

int Spell0568DropStep(ScriptContext*) {
  W().casterPosition.y += 1.5f;
  return 0;
}

void* const B = &SoundPackage;

SCRIPT(Spell0568Main,
       // 0
       script::GroupSetVisibleExceptCaster(0), script::GroupSetVisible(0), script::ActorSetVisible(kLiftDropCaster, 0),
       script::CommandListActor(kLiftDropCaster, &CasterState, kCasterList1), script::Native(&LiftDropSceneDistance),
       script::Native(&Spell0568Opening), script::Wait(75),
       // 75
       script::PackageLoad(B, script::Halves(0, 0)), script::Wait(20),
       // 95
       script::HostPoll(), script::Wait(13),
       // 108
       script::ActorSetVisible(kLiftDropCaster, 1), script::ActorCallA(kLiftDropCaster),
       script::Native(&LiftDropRingsStart), script::SetHook(&LiftDropBobStep), script::SoundPlay(0, B, kLiftDropVoice),
       script::ItemBind(1, B, 0), script::Wait(40),
       // 148
       script::PackageLoad(B, script::Halves(1, 1)), script::Wait(10),
       // 158
       script::HostPoll(), script::ClearHook(), script::Wait(30),
       // 188
       script::CommandListActor(kLiftDropCaster, &CasterState, kCasterList2), script::Wait(54),
       // 242
       script::Native(&LiftDropCasterFlare), script::Wait(3),
       // 245
       script::ItemUnbind(), script::SoundPlay(1, B, kLiftDropVoice), script::ItemBind(2, B, 1),
       script::Native(&LiftDropDebrisStart), script::SetHook(&Spell0568CasterSinkStep), script::Wait(50),
       // 295
       script::ClearHook(), script::Native(&Spell0568DropStart), script::SetHook(&Spell0568DropStep), script::Wait(10),
       // 305
       script::PackageLoad(B, script::Halves(2, 2)), script::Wait(55),
       // 360
       script::HostPoll(), script::ClearHook(), script::SoundPlay(4, B, kLiftDropVoice), script::GroupSetVisible(1),
       script::CommandListActor(kLiftDropCaster, &CasterState, kCasterList3), script::Native(&LiftDropLanding),
       script::Wait(21),
       // 381
       script::Cue(0, B, 2), script::Wait(28),
       // 409
       script::GroupSetVisible(0), script::Wait(64),
       // 473
       script::ItemUnbind(), script::SoundPlay(2, B, kLiftDropVoice), script::Wait(85),
       // 558
       script::End());

// The eye keys of the camera's row of frame 495: effect 0304's at z 60.
constexpr float kCameraEyeFrame495[9] = {0.0f, -20.0f, 60.0f, 0.0f, -20.0f, 60.0f, 0.0f, -7.0f, 60.0f};

// Effect 0304's camera script from its frame 165 on, 165 frames earlier,
// after the opening's pose, cue and sound.
SCRIPT(Spell0568Camera,
       script::CameraSetEye(kCameraEye0), script::CameraSetTarget(kCameraTarget0),
       script::CameraSetFov(LiftDropCameraFov), script::CameraSelect(0), script::Cue(0, B, 1),
       script::SoundPlay(5, B, kLiftDropVoice),
       LIFT_DROP_CAMERA_FROM_FRAME_165(B, 108, kCameraEyeFrame495));

void Spell0568SceneSetup() {
  LiftDropWorkArea& w = W();
  void* c = BattleContextCasterObject();
  Host::ActorGetPosition(c, &w.base.x, &w.base.y, &w.base.z);
  w.base.w = 1.0f;
  w.facing = InstanceFacing(c);
  w.casterAngles = Vec4{0.0f, w.facing, 0.0f, 0.0f};
  w.casterPosition = w.base;
  ActorMatrixSave(&w.casterMatrix);
  const float angles[3] = {w.casterAngles.x, w.casterAngles.y, w.casterAngles.z};
  ActorScaleMatrix(&w.casterMatrix, angles);
  MatTranslationSetW(&w.casterMatrix, w.casterPosition, 1.0f);
  LiftDropSetupFinish();
}

// Only sound bank slot 1 is filled at the start (with item 0); the script
// fills slot 0 at frame 108.
int Spell0568Start(EffectHandle handle) {
  LiftDropStart(handle, {-1, 0});
  return 0;
}

}  // namespace

constinit const LiftDropMember LiftDropThis = {
    .soundPackage = &SoundPackage,
    .tables = {Programs.entry, Programs2.entry, Programs3.entry},
    .mainScript = Spell0568Main.First(),
    .cameraScript = Spell0568Camera.First(),
    .sceneSetup = &Spell0568SceneSetup,
    .holdsTarget = 0,
};

LIFT_DROP_EFFECT(568, &Spell0568Start, &StandardEndWithSound);
