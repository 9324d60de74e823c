// Effect 0587: the bone-trail effect from its glide on, played about the
// caster's own place: the caster glides, rises, hovers and spins down with
// its four bone trails and strikes its own place; no target is moved,
// hidden or given a matrix. A white screen fades out at the start, and over
// the spin-up a recorded copy of the caster's model is drawn again through a
// model pass. A main script and a camera and sound script of 732 frames
// each; frame f is the long effect's frame f + 110.
#include "effects/families/bone_trail/bone_trail.h"
#include "effects/families/bone_trail/camera_script.h"
#include "effects/families/bone_trail/packages.h"
#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/camera_track.h"
#include "fxlib/command_list.h"
#include "fxlib/effect.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/model_pass.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/script_writer.h"
#include "fxlib/standard_frame.h"

namespace {

BONE_TRAIL_MEMBER_PACKAGES();

constexpr InfoBlockDesc kInfo{.number = {'0', '5', '8', '7'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// The buffer the host records the caster's model into at set-up; the model
// pass names it each frame of the spin-up.
alignas(16) constinit uint8_t ModelDrawBuffer[0x40000] = {};

BoneTrailWorkArea& W() { return *Work; }
void* Caster() { return Battle.casterObject; }

constexpr int32_t kDrawFrames = 100;

// The work record about the caster: its place is the base, its yaw the
// facing, and its matrix the host's one copied, attached and rebuilt.
void Spell0587SceneSetup() {
  void* c = Caster();
  Vec4 p = {0.0f, 0.0f, 0.0f, 1.0f};
  Host::ActorGetPosition(c, &p.x, &p.y, &p.z);
  p.w = 1.0f;
  W().targetBase = p;
  const float facing = InstanceFacing(c);
  W().facing = facing;
  W().casterRotation = Vec4{0.0f, facing, 0.0f, 0.0f};
  W().casterPosition = p;
  ActorMatrixSave(&W().casterMatrix);
  ActorScaleMatrix(&W().casterMatrix, &W().casterRotation.x);
  MatTranslationSet(&W().casterMatrix, W().casterPosition);
  BoneTrailCasterHide();
  BoneTrailSceneStateReset();
  GlobalCommandList.ended = 1;
}

void Spell0587ModelCapture() {
  void* c = Caster();
  ModelPassParams(c);
  Host::DrawRecordModel(ModelDrawBuffer, c, 2,
                        static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::DrawHandleGet())));
  ModelPassEnd(c);
}

void Spell0587CameraReset() { CameraTrackResetAt(W().facing, W().casterPosition); }

void Spell0587TimelineTask(TaskNode* node) {
  if (BoneTrailScriptsRun() == 0) {
    MatTranslationSet(&W().casterMatrix, W().casterPosition);
    CommandListStepGlobal();
    BoneTrailAmbientFadeStep(&W().ambient);
    CameraTrackStep();
    return;
  }
  W().done = 1;
  BoneTrailScriptEndCleanup(false);
  TaskFree(node);
}

// The caster's recorded model drawn again under the caster matrix, its two
// weights going from 0 and 128 to 64 and 64 as the draw counter runs down.
void Spell0587ModelDraw() {
  void* c = Caster();
  Mat4 projection, view, viewCaster;
  ModelPassBegin(c, &projection, &view);
  Host::MatMultiply(&viewCaster, &view, &W().casterMatrix);
  const int32_t n = W().drawCounter;
  const ModelPassRecord rec = ModelPassRecordOf(&viewCaster, &W().scaleBlock, &W().pointBlock, &W().casterMatrix,
                                                static_cast<uint8_t>((kDrawFrames - n) * 64 / kDrawFrames),
                                                static_cast<uint8_t>((n + kDrawFrames) * 64 / kDrawFrames));
  Host::DrawRecordSubmit(ModelDrawBuffer, &rec, &W().casterMatrix, &view, &projection);
  Host::DrawFlush(0, 0);
  ModelPassEnd(c);
  Host::ResourceGroupRefresh(-1);
}

void Spell0587DrawTask(TaskNode*) {
  if (W().drawCounter > 0) W().drawCounter -= 1;
  Spell0587ModelDraw();
}

// --- natives of the main script

int Spell0587OpeningFade(ScriptContext*) {
  Host::SceneSetDistance(0, 0x10000);
  Host::SceneSetDistance(1, 0x20000);
  BoneTrailFlashStart(&W().flashes[0], 128, 0, 0, 40);
  return 0;
}

// The trails fade and lose their cached sprites at once.
int Spell0587ClearFlag(ScriptContext*) {
  W().trailHold = 0;
  BoneTrailsRelease();
  return 0;
}

int Spell0587ColorFadeStart(ScriptContext*) {
  BoneTrailAmbientFadeBack();
  return 0;
}

int Spell0587DrawTaskStop(ScriptContext*) {
  BoneTrailDrawTaskFree();
  return 0;
}

int Spell0587Strike(ScriptContext*) {
  BoneTrailStrikeBegin();
  BoneTrailStrikeFinish();
  return 0;
}

// ---------------------------------------------------------------------------
// Scripts.

// The rise's and the climb's eye keys, in the caster's frame.
constinit float EyeRise[] = {-1.403f, 43.0f, -336.6f};
constinit float EyeClimb[] = {-1.403f, 43.0f, -336.6f, 62.81f, 216.0f, -391.4f};

using namespace script;

constexpr int32_t kCaster = 0xffff;
CommandListState* const Commands = &GlobalCommandList;

SCRIPT(Main,
       // 0
       PackageLoad(&ProgramPackage, Halves(5, 15)), script::GroupSetVisibleExceptCaster(0), script::GroupSetVisible(0),
       Native(&Spell0587OpeningFade), SetRegister(0, 10), SetRegister(1, 32), SetRegister(2, 128),
       SetRegister(3, 90), Native(&BoneTrailAmbientFadeSetup), ActorSetVisible(kCaster, 1), ActorParam(kCaster, 0),
       CommandListActor(kCaster, Commands, BoneTrailCasterFlyList), RenderMode(0), Native(&BoneTrailApproachStart),
       SetHook(&BoneTrailApproachStep), Wait(89),
       // 89
       Native(&BoneTrailTargetBurstStart), Wait(1),
       // 90
       ClearHook(), CommandListActor(kCaster, Commands, BoneTrailCasterRiseList), Native(&BoneTrailRiseStart),
       SetHook(&BoneTrailRiseStep), Wait(20),
       // 110
       SetHook(&BoneTrailRiseSlowStep), Wait(20),
       // 130
       ClearHook(), Wait(40),
       // 170
       Native(&Spell0587ClearFlag), Wait(70),
       // 240: the wait routine takes ten frames
       SetRegister(0, 0), SetRegister(1, 0), SetRegister(2, 0), SetRegister(3, 10), Native(&BoneTrailAmbientFadeSetup),
       SetRegister(0, 10), WaitNative(&BoneTrailBurstsShrink),
       // 250
       PackageLoad(&CuePackage, Halves(0, 8)), Wait(5),
       // 255
       HostPoll(), Wait(5),
       // 260
       ActorSetVisible(kCaster, 0), Native(&BoneTrailHoverStart), Wait(110),
       // 370
       ActorSetVisible(kCaster, 1), CommandListActor(kCaster, Commands, BoneTrailCasterFlyList),
       SetHook(&BoneTrailDescendStep), Native(&BoneTrailCasterFadeIn), Wait(40),
       // 410
       ClearHook(), ActorSwitch(kCaster, 1), Native(&BoneTrailSpinStart), SetHook(&BoneTrailSpinStep), Wait(80),
       // 490
       RenderMode(1), Native(&Spell0587ColorFadeStart), Wait(20),
       // 510
       PackageLoad(&CuePackage, Halves(9, 10)), PackageLoad(&CuePackage, Halves(11, 11)), Wait(20),
       // 530: the strike
       ClearHook(), Native(&Spell0587DrawTaskStop), ActorSwitch(kCaster, 0), HostPoll(), Native(&Spell0587Strike),
       ActorParam(kCaster, -1), CommandListActor(kCaster, Commands, BoneTrailCasterStrikeList), Wait(30),
       // 560
       Native(&Spell0587ClearFlag), Wait(172),
       // 732
       End());

// The long effect's camera and sound script from its glide on; track 0 is
// selected first, as the long effect does at its frame 0 (without it no key
// would reach the host camera).
SCRIPT(Camera, CameraSelect(0), BONE_TRAIL_CAMERA_FROM_GLIDE(&ProgramPackage, &CuePackage, 1, 0, EyeRise, EyeClimb));

void Spell0587OnLoaded() {
  BoneTrailOnLoadedBegin(BoneTrailMember);
  Spell0587SceneSetup();
  Spell0587ModelCapture();
  Spell0587CameraReset();
  ScriptStart(&MainScript, Main.First());
  ScriptStart(&CameraScript, Camera.First());
  Host::SceneFlagsSet(4);
  Host::SceneSetFlagC(0);
  Host::SceneSetFlagD(0);
  TaskStart(&Spell0587TimelineTask, 0, 1);
  TaskStart(&BoneTrailEndWatchTask, 0, 2);
  // The keys as stored: no scene changes them here.
  BoneTrailSceneKeysRefresh();
}

}  // namespace

constinit const BoneTrailMemberData BoneTrailMember = {
    .programPackage = &ProgramPackage,
    .cuePackage = &CuePackage,
    .mainScript = Main.First(),
    .cameraScript = Camera.First(),
    .timelineTask = &Spell0587TimelineTask,
    .drawTask = &Spell0587DrawTask,
    .sparePoint = true,
};

constinit EffectDescription ThisEffect = {&ProgramPackage, Programs.entry, &Spell0587OnLoaded, kPppWorkSize};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &BoneTrailStart, .end = &StandardEndUnbind, .draw = &StartupWait},
                                      &InfoBlock));
