// Effect 0304: the first target, held in a matrix of the effect's own, is
// lifted, bobbed and dropped together with the caster, who stands at its
// spot; rings of programs rise around them, two particle bursts and two
// particle callback tables throw debris, the scene colour and the host's
// effect scalar dim and recover, three screen shakes and a closing zoom
// toward the caster frame the strike. A camera script runs beside the main
// script and switches the first target's attachment on until frame 243.
#include "effects/families/lift_drop/lift_drop.h"
#include "fxlib/battle_context.h"

using namespace lift_drop;

namespace {

// Drives the strike with two scripts that run side by side on their own waits, one for the actors,
// programs and sounds and one for the camera. Scene set-up fills the shared work area with a
// common base point, a facing and the two matrices. Native steps and hooked steps then change the
// positions stored there, measuring heights from that base. Smaller y is higher, so a step that
// subtracts from y moves its actor up. The opening step starts programs, fades and a shake whose
// delays count from its own frame, 30.
LIFT_DROP_PACKAGES(8);

// The -1 ends the list, so further scene ids go before it.
constexpr int32_t kScenes[] = {0x1eb0000, 0x1eb0001, 0x1eb0002, 0x1eb0003, 0x1eb0004, 0x1eb0005, 0x1eb0006, -1};
constexpr int32_t kSceneGroup = 0x1ae;
constexpr int32_t kTweakScene = 0x18b0046;

constexpr SoundCueItem kRingCues[] = {{kCueWait, 36, 0, 0}, {kCuePlayTracked, 5, 0, 256}, {kCueEnd, 0, 0, 0}};

// The first number of a pair is a motion or a command. A motion paired with kCmdWaitMotion holds
// the list until it has played, while one paired with kCmdEnd is started as the list closes.
constexpr CommandItem kTargetList1[] = {{208, kCmdWaitMotion}, {209, kCmdEnd}};
constexpr CommandItem kCasterList1[] = {{193, kCmdEnd}};
constexpr CommandItem kTargetList2[] = {{210, kCmdWaitMotion}, {kCmdRefresh, 0}, {211, kCmdEnd}};
constexpr CommandItem kCasterList2[] = {{194, kCmdWaitMotion}, {195, kCmdEnd}};
constexpr CommandItem kTargetList3[] = {{kCmdMotionFrame0, 0}, {kCmdRefresh, 0}, {214, kCmdWaitMotion},
                                        {kCmdMotionFrame0, 0}, {kCmdRefresh, 0}, {212, kCmdEnd}};
constexpr CommandItem kCasterList3[] = {
    {kCmdMotionFrame0, 0}, {198, kCmdWaitMotion}, {kCmdMotionFrame0, 0}, {196, kCmdEnd}};

constexpr float kCameraEye0[3] = {-0.5f, -15.0f, -15.0f};
constexpr float kCameraTarget0[3] = {-0.5f, -15.0f, 0.0f};
// Three points of x, y and z, matching the count 3 given to CameraPath. The first point repeats
// kCameraEye0, as the first target point repeats kCameraTarget0, so the move at frame 20 begins
// without a jump.
constexpr float kCameraEye20[9] = {-0.5f, -15.0f, -15.0f, -0.5f, -13.0f, -30.0f, -0.5f, -12.0f, -36.0f};
constexpr float kCameraTarget20[9] = {-0.5f, -15.0f, 0.0f, -0.5f, -13.0f, 0.0f, -0.5f, -12.0f, 0.0f};
// This path does not begin where the previous one ended (x goes from -0.5 to 10), so the view cuts
// at frame 115.
constexpr float kCameraEye115[9] = {10.0f, -12.0f, -18.0f, 10.0f, -9.0f, -18.0f, 10.0f, -2.0f, -18.0f};
constexpr float kCameraTarget115[9] = {-0.5f, -12.0f, -4.0f, -0.5f, -9.0f, -4.0f, -0.5f, -2.0f, -4.0f};

LiftDropWorkArea& A() { return W(); }

// The height is held twice: the matrix places the target, and the position is what the next
// relative step reads. Writing only one would make the following step jump.
void SetTargetY(float y) {
  A().targetPosition.y = y;
  A().targetMatrix.m[13] = y;
}

// Idle before program frame 84. From then on the speed grows by 0.038 before each move, so y gains
// 0.038, then 0.076, about 2.1 in all after ten calls. The speed lives in the work area, so a
// second instance using this callback would share it.
void Spell0304RiseCallback(PppInstance* p) {
  if (p->frame < 84) return;
  A().riseSpeed += 0.038f;
  p->translation.y += A().riseSpeed;
}

int Spell0304Opening(ScriptContext*) {
  LiftDropWorkArea& w = A();
  w.riseSpeed = 0.0f;
  const int32_t s = Host::BattleGetSceneId();
  float h = w.front.y;
  // The two corrections cannot add up: the listed scenes have 0x1eb in their upper half, not
  // kSceneGroup.
  if (ListContains(kScenes, s)) h = w.front.y - 0.2f;
  if ((s >> 16) == kSceneGroup) h -= 0.25f;
  Vec4 at = w.front;
  at.y -= 12.0f;
  PppInstance* p0 = StartIn(Manager1(), 0, 0.035f, 0, 0, at);
  p0->offset.x = -0.5f;
  p0->updateCallback = &Spell0304RiseCallback;
  at = w.front;
  at.y = h - 0.15f;
  StartIn(Manager1(), 2, 0.003f, 2, 152, at);
  at.y = h - 0.55f;
  PppInstance* p1 = StartIn(Manager1(), 1, 0.035f, 1, 102, at);
  p1->offset.x = -0.7f;
  LiftDropSounds(p1, kRingCues);
  ColorFadeStart(&w.dim, 30, 1.0f, 0.5f, 0);
  ValueFadeStart(&w.scalarA, 80, 0, 137, 28);
  ValueFadeStart(&w.scalarB, 80, 40, 204, 76);
  // The step 0.0131578948 is 1/76 and belongs to the 76 frames at the end of the call, so the two
  // change together. With its delay of 204 the shake starts at frame 234, along with the scalarB
  // fade.
  ShakeStart(&w.shakeA, {1.0f, 1.0f}, {4.0f, 4.0f}, 0.0131578948f, 204, 76);
  return 0;
}

// Works on records 1 and 2, so it has to run after the opening has started them; the main script
// calls it 140 frames later.
int Spell0304SceneTweak(ScriptContext*) {
  if (Host::BattleGetSceneId() == kTweakScene) {
    Record(2)->translation.y -= 0.53f;
    Record(1)->translation.y -= 0.25f;
  }
  return 0;
}

int Spell0304TargetSinkStep(ScriptContext*) {
  SetTargetY(A().targetPosition.y - 1.0f);
  return 0;
}

// Only the matrix is moved sideways: at a facing of 0 its x becomes the target's x minus 10.
// targetPosition.x keeps the old value, which the drop start needs to bring the target back in
// line.
int Spell0304TargetLift(ScriptContext*) {
  LiftDropWorkArea& w = A();
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateY(&m, &m, w.targetAngles.y);
  const Vec4 aside = {-10.0f, 0.0f, 0.0f, 1.0f};
  Vec4 v;
  Host::VecTransform(&v, &m, &aside);
  w.targetMatrix.m[12] = w.targetPosition.x + v.x;
  SetTargetY(w.base.y - 80.0f);
  return 0;
}

// The caster climbs twice as fast as the target. In the 50 frames this is hooked the caster gains
// about 50 units and the target about 25, from 80 to about 105 above the base.
int Spell0304SinkStep(ScriptContext*) {
  A().casterPosition.y -= 1.0f;
  SetTargetY(A().targetPosition.y - 0.5f);
  return 0;
}

// Both start the fall from the same height, and the drop step moves them by the same amount, so
// they stay level on the way down.
int Spell0304DropStart(ScriptContext*) {
  LiftDropWorkArea& w = A();
  SetTargetY(w.base.y - 120.0f);
  w.casterPosition.y = w.base.y - 120.0f;
  w.targetMatrix.m[12] = w.targetPosition.x;
  return 0;
}

// Hooked from frame 430 to 495, about 65 calls of 1.5, or 97.5 units. The fall from 120 above the
// base thus stops about 22.5 short of it, and the target reset at frame 544 closes the rest.
int Spell0304DropStep(ScriptContext*) {
  SetTargetY(A().targetPosition.y + 1.5f);
  A().casterPosition.y += 1.5f;
  return 0;
}

int Spell0304TargetReset(ScriptContext*) {
  SetTargetY(A().base.y);
  return 0;
}

// The first target's attachment; nothing without a target.
void AttachmentSet(int32_t on) {
  if (Battle.targetCount <= 0) return;
  Host::AttachmentSetActive(Host::CharacterGetAttachment(BattleContextActorIndex(0), 0), on);
}

int Spell0304AttachmentOn(ScriptContext*) {
  AttachmentSet(1);
  return 0;
}

int Spell0304AttachmentOff(ScriptContext*) {
  AttachmentSet(0);
  return 0;
}

void* const B = &SoundPackage;

// Each frame mark is the sum of the waits before it. Changing one wait shifts the later steps
// here, but not the camera script or the delays already given to fades and programs. Each hook is
// cleared before the next is set, and each package load is followed by a host poll some frames
// later.
SCRIPT(Spell0304Main,
       // 0
       script::GroupSetVisible(0), script::ActorSetVisible(kLiftDropCaster, 0),
       script::CommandListActor(kLiftDropTarget, &TargetState, kTargetList1),
       script::CommandListActor(kLiftDropCaster, &CasterState, kCasterList1), script::Native(&LiftDropSceneDistance),
       script::Cue(0, B, 0), script::Wait(30),
       // 30
       script::Native(&Spell0304Opening), script::SoundPlay(4, B, kLiftDropVoice),
       script::SoundPlay(0, B, kLiftDropVoice), script::Wait(140),
       // 170
       script::Native(&Spell0304SceneTweak), script::Wait(40),
       // 210
       script::PackageLoad(B, script::Halves(0, 0)), script::Wait(20),
       // 230
       script::HostPoll(), script::Wait(13),
       // 243
       script::ActorSetVisible(kLiftDropCaster, 1), script::ActorCallA(kLiftDropCaster),
       script::Native(&LiftDropRingsStart), script::SetHook(&LiftDropBobStep), script::SoundPlay(1, B, kLiftDropVoice),
       script::ItemBind(2, B, 0), script::Wait(40),
       // 283
       script::PackageLoad(B, script::Halves(1, 1)), script::Wait(10),
       // 293
       script::HostPoll(), script::ClearHook(), script::Wait(10),
       // 303: the target sinks for 20 frames
       script::SetHook(&Spell0304TargetSinkStep), script::Wait(20),
       // 323
       script::ClearHook(), script::CommandListActor(kLiftDropTarget, &TargetState, kTargetList2),
       script::CommandListActor(kLiftDropCaster, &CasterState, kCasterList2), script::Wait(54),
       // 377
       script::Native(&LiftDropCasterFlare), script::Wait(3),
       // 380
       script::ItemUnbind(), script::SoundPlay(2, B, kLiftDropVoice), script::ItemBind(3, B, 1),
       script::Native(&LiftDropDebrisStart), script::Native(&Spell0304TargetLift), script::SetHook(&Spell0304SinkStep),
       script::Wait(50),
       // 430
       script::ClearHook(), script::ActorSetVisible(kLiftDropTarget, 1), script::Native(&Spell0304DropStart),
       script::SetHook(&Spell0304DropStep), script::Wait(10),
       // 440
       script::PackageLoad(B, script::Halves(2, 2)), script::Wait(55),
       // 495
       script::HostPoll(), script::ClearHook(), script::SoundPlay(7, B, kLiftDropVoice), script::GroupSetVisible(1),
       script::CommandListActor(kLiftDropTarget, &TargetState, kTargetList3),
       script::CommandListActor(kLiftDropCaster, &CasterState, kCasterList3), script::Native(&LiftDropLanding),
       script::Wait(21),
       // 516
       script::Cue(0, B, 2), script::Wait(28),
       // 544
       script::GroupSetVisible(0), script::Native(&Spell0304TargetReset), script::Wait(34),
       // 578
       script::ActorSetVisible(kLiftDropTarget, 0), script::Wait(30),
       // 608
       script::ItemUnbind(), script::SoundPlay(3, B, kLiftDropVoice), script::Wait(85),
       // 693
       script::End());

// Keeps its own clock, so its marks must be kept in step with the main script by hand. The 78
// passed to the shared tail is counted from 165: 165 + 78 = 243, the frame where the main script
// starts the rings and the attachment goes off.
SCRIPT(Spell0304Camera,
       // 0
       script::Native(&Spell0304AttachmentOn), script::CameraSetEye(kCameraEye0), script::CameraSetTarget(kCameraTarget0),
       script::CameraSetFov(LiftDropCameraFov), script::CameraSelect(0), script::Wait(20),
       // 20
       script::CameraPath(0, kCameraEye20, 3, 30), script::CameraPath(1, kCameraTarget20, 3, 30), script::Wait(95),
       // 115
       script::CameraPath(0, kCameraEye115, 3, 15), script::CameraPath(1, kCameraTarget115, 3, 15), script::Wait(27),
       // 142
       script::Cue(0, B, 1), script::Wait(23),
       // 165 on
       LIFT_DROP_CAMERA_FROM_FRAME_165(B, 78, LiftDropCameraEyeFrame495, script::Native(&Spell0304AttachmentOff)));

// Without a target the scene is set up about the caster, facing as the
// caster does.
void Spell0304SceneSetup() {
  LiftDropWorkArea& w = A();
  void* t = BattleContextFirstTargetObject();
  void* base = t != nullptr ? t : BattleContextCasterObject();
  Host::ActorGetPosition(base, &w.base.x, &w.base.y, &w.base.z);
  w.base.w = 1.0f;
  // Caster and target share one base and one facing, so both matrices are turned alike.
  w.facing = InstanceFacing(base);
  w.targetAngles = Vec4{0.0f, w.facing, 0.0f, 0.0f};
  w.targetPosition = w.base;
  // Without a target its matrix is not built, though its position and angles are still filled from
  // the caster.
  if (t != nullptr) {
    ActorMatrixSaveAt(0, &w.targetMatrix);
    BuildMatrix(0, &w.targetMatrix, w.targetAngles, w.targetPosition);
  }
  w.casterAngles = Vec4{0.0f, w.facing, 0.0f, 0.0f};
  w.casterPosition = w.base;
  // Adding to y puts the caster 47 units below the base at the start.
  w.casterPosition.y += 47.0f;
  ActorMatrixSaveAt(kCasterPosition, &w.casterMatrix);
  BuildMatrix(kCasterPosition, &w.casterMatrix, w.casterAngles, w.casterPosition);
  LiftDropSetupFinish();
}

int Spell0304Start(EffectHandle handle) {
  LiftDropStart(handle, {0, 1});
  return 0;
}

}  // namespace

constinit const LiftDropMember LiftDropThis = {
    .soundPackage = &SoundPackage,
    .tables = {Programs.entry, Programs2.entry, Programs3.entry},
    .mainScript = Spell0304Main.First(),
    .cameraScript = Spell0304Camera.First(),
    .sceneSetup = &Spell0304SceneSetup,
    .holdsTarget = 1,
};

LIFT_DROP_EFFECT(304, &Spell0304Start, &StandardEndUnbind);
