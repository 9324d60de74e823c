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

Spell0168WorkArea& W() { return *Work; }
void* Caster() { return Battle.casterObject; }

constexpr int32_t kDrawFrames = 100;

void Spell0587ScriptEndCleanup();

// The work record about the caster: its place is the base, its yaw the
// facing, and its matrix the host's one copied, attached and rebuilt.
void Spell0587SceneSetup() {
  void* c = Caster();
  Vec4 p = {0.0f, 0.0f, 0.0f, 1.0f};
  Host::ActorGetPosition(c, &p.x, &p.y, &p.z);
  p.w = 1.0f;
  W().targetBase = p;
  const float facing = Spell0168Wrap(1.5f * kPi - Host::ActorGetYaw(c));
  W().facing = facing;
  W().casterRotation = Vec4{0.0f, facing, 0.0f, 0.0f};
  W().casterPosition = p;
  ActorMatrixSave(&W().casterMatrix);
  ActorScaleMatrix(&W().casterMatrix, &W().casterRotation.x);
  Spell0168SetTranslation(&W().casterMatrix, W().casterPosition);
  Spell0168CasterHide();
  Spell0168SceneStateReset();
  GlobalCommandList.ended = 1;
}

void Spell0587ModelCapture() {
  void* c = Caster();
  ModelPassParams(c);
  Host::DrawRecordModel(ModelDrawBuffer, c, 2,
                        static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::DrawHandleGet())));
  ModelPassEnd(c);
}

void Spell0587CameraReset() { Spell0168CameraResetAt(W().casterPosition); }

void Spell0587TimelineTask(TaskNode* node) {
  if (Spell0168ScriptsRun() == 0) {
    Spell0168SetTranslation(&W().casterMatrix, W().casterPosition);
    CommandListStepGlobal();
    Spell0168ColorFadeStep(&W().ambient);
    CameraTrackStep();
    return;
  }
  W().done = 1;
  Spell0587ScriptEndCleanup();
  TaskFree(node);
}

void Spell0587ScriptEndCleanup() {
  void* c = Caster();
  Spell0168CasterRestore();
  Host::SceneSetFlagC(1);
  Host::SceneSetFlagD(1);
  Host::ModelActivate(c);
  Host::SceneFlagsSet(1);
  Spell0168TrailsRelease();
  // The host draws the caster through the effect's matrix until it is
  // detached: give it back before the effect ends.
  Host::ActorAttachMatrix(c, nullptr);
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
  Spell0168FlashStart(&W().flashes[0], 128, 0, 0, 40);
  return 0;
}

// The trails fade and lose their cached sprites at once.
int Spell0587ClearFlag(ScriptContext*) {
  W().trailHold = 0;
  Spell0168TrailsRelease();
  return 0;
}

int Spell0587ColorFadeStart(ScriptContext*) {
  Spell0168AmbientFadeBack();
  return 0;
}

int Spell0587DrawTaskStop(ScriptContext*) {
  Spell0168DrawTaskFree();
  return 0;
}

int Spell0587Strike(ScriptContext*) {
  Spell0168StrikeBegin();
  Spell0168StrikeFinish();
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
       SetRegister(3, 90), Native(&Spell0168ColorFadeSetup), ActorSetVisible(kCaster, 1), ActorParam(kCaster, 0),
       CommandListActor(kCaster, Commands, Spell0168ListL2), RenderMode(0), Native(&Spell0168ApproachStart),
       SetHook(&Spell0168ApproachStep), Wait(89),
       // 89
       Native(&Spell0168TargetBurstStart), Wait(1),
       // 90
       ClearHook(), CommandListActor(kCaster, Commands, Spell0168ListL3), Native(&Spell0168RiseStart),
       SetHook(&Spell0168RiseStep), Wait(20),
       // 110
       SetHook(&Spell0168RiseSlowStep), Wait(20),
       // 130
       ClearHook(), Wait(40),
       // 170
       Native(&Spell0587ClearFlag), Wait(70),
       // 240: the wait routine takes ten frames
       SetRegister(0, 0), SetRegister(1, 0), SetRegister(2, 0), SetRegister(3, 10), Native(&Spell0168ColorFadeSetup),
       SetRegister(0, 10), WaitNative(&Spell0168ShrinkAndRelease),
       // 250
       PackageLoad(&CuePackage, Halves(0, 8)), Wait(5),
       // 255
       HostPoll(), Wait(5),
       // 260
       ActorSetVisible(kCaster, 0), Native(&Spell0168HoverStart), Wait(110),
       // 370
       ActorSetVisible(kCaster, 1), CommandListActor(kCaster, Commands, Spell0168ListL2),
       SetHook(&Spell0168DescendStep), Native(&Spell0168ActorLevelRestore), Wait(40),
       // 410
       ClearHook(), ActorSwitch(kCaster, 1), Native(&Spell0168BoneTrailsStart), SetHook(&Spell0168SpinStep), Wait(80),
       // 490
       RenderMode(1), Native(&Spell0587ColorFadeStart), Wait(20),
       // 510
       PackageLoad(&CuePackage, Halves(9, 10)), PackageLoad(&CuePackage, Halves(11, 11)), Wait(20),
       // 530: the strike
       ClearHook(), Native(&Spell0587DrawTaskStop), ActorSwitch(kCaster, 0), HostPoll(), Native(&Spell0587Strike),
       ActorParam(kCaster, -1), CommandListActor(kCaster, Commands, Spell0168ListL4), Wait(30),
       // 560
       Native(&Spell0587ClearFlag), Wait(172),
       // 732
       End());

// The long effect's camera and sound script from its glide on; track 0 is
// selected first, as the long effect does at its frame 0 (without it no key
// would reach the host camera).
SCRIPT(Camera, CameraSelect(0), SPELL0168_CAMERA_FROM_GLIDE(&ProgramPackage, &CuePackage, 1, 0, EyeRise, EyeClimb));

void Spell0587OnLoaded() {
  Spell0168OnLoadedBegin(Spell0168Member);
  Spell0587SceneSetup();
  Spell0587ModelCapture();
  Spell0587CameraReset();
  ScriptStart(&MainScript, Main.First());
  ScriptStart(&CameraScript, Camera.First());
  Host::SceneFlagsSet(4);
  Host::SceneSetFlagC(0);
  Host::SceneSetFlagD(0);
  TaskStart(&Spell0587TimelineTask, 0, 1);
  TaskStart(&Spell0168EndWatchTask, 0, 2);
  // The keys as stored: no scene changes them here.
  Spell0168SceneKeysRefresh();
}

}  // namespace

constinit const Spell0168Data Spell0168Member = {
    &ProgramPackage, &CuePackage, Main.First(), Camera.First(), &Spell0587TimelineTask, &Spell0587DrawTask, true};

constinit EffectDescription ThisEffect = {&ProgramPackage, Programs.entry, &Spell0587OnLoaded, kPppWorkSize};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &Spell0168Start, .end = &StandardEndUnbind, .draw = &StartupWait},
                                      &InfoBlock));
