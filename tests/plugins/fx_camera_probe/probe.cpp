// A test plug-in on the standard effect frame whose timeline script drives
// the camera tracks and the host through the host-action opcodes.
//
// Once loaded: its particle programs bound, the camera tracks reset, scene
// flag 4 set, the timeline script started and the timeline task (script,
// the caster's command list, the camera tracks; phase 1) and the end watch
// (phase 2) appended. Frames below count from the first timeline pass (+0).
//   +0   track 0: eye (0, -60, -300), look-at point (0, -30, 0), projection
//        1024, selected; the eye follows three keys on a line along x
//        (5 frames per key, at the last key on +14); sound 0; effect level
//        20; scene distance 0 = 0x10000; render mode 1; the caster's command
//        list (motion 30 for 8 frames, motion 31 to its end, state 0); the
//        screen colour factors dim from 1.0 to 0.5 over 10 frames
//   +15  the eye orbits the look-at point from straight behind it to its
//        left (2 keys, 4 frames per key, there on +22); the projection value
//        falls from 1024 to 512 over the same 8 frames; a white flash (4
//        frames and 1 held); a screen shake of 4 for 6 frames; a screen zoom
//        toward track 0's look-at point
//   +23  camera shake on; instance A (program 0, runs until released) and B
//        (program 1, ends by itself); A paused; target 0 coloured (0.5,
//        0.5, 0.5) and hidden, the caster faded to 0.5; cue item 0 into
//        slot 1; sound item 1 bound; the caster's matrix taken over; the
//        scene's lights doubled; effect level 0 -> 60 over 3 frames
//   +27  camera shake off; A resumed and released, the release of B (ended
//        already) does nothing; target 0 colour and visibility and the
//        caster's alpha and matrix given back; render mode 0; sound item
//        unbound; the colour factors back to 1.0 over 10 frames; the roll
//        follows an angle curve over 8 frames
//   +37  end of the script
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/camera_track.h"
#include "fxlib/command_list.h"
#include "fxlib/effect.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/screen_zoom.h"
#include "fxlib/script_writer.h"
#include "fxlib/standard_frame.h"
#include "tests/common/fx_probe_frame.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppDummyFunc, ppp::pppAccele);
constinit auto Programs = kPrograms;
constexpr uint16_t kLifetimes[] = {program_set::kNeverEnds, 2};
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, 2, kLifetimes)};
constexpr PackageComposition kItems = program_set::WithProgramSets(PackageCounts({{6, 3}, {9, 1}}), kSets, 1);
constinit ResourcePackageImage<PackageSize(kItems)> Package =
    program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 1);

constexpr InfoBlockDesc kInfo{.number = {'9', '9', '0', '2'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

alignas(16) uint8_t WorkBuffer[0x40000];

constinit const float kEye[3] = {0.0f, -60.0f, -300.0f};
constinit const float kTarget[3] = {0.0f, -30.0f, 0.0f};
constinit const float kFov = 1024.0f;
constinit const float kEyePath[] = {0.0f, -60.0f, -300.0f, 50.0f, -60.0f, -300.0f, 100.0f, -60.0f, -300.0f};
// (angle about x, angle about y, distance) about the look-at point.
constinit const float kEyeOrbit[] = {0.0f, 0.0f, -300.0f, 0.0f, 1.5707964f, -300.0f};
constinit const float kFovCurve[] = {1024.0f, 512.0f};
constinit const float kRollCurve[] = {0.0f, 0.25f};

constinit ScriptContext Timeline = {};
constinit CommandListState CasterList = {};
constexpr CommandItem kCasterItems[] = {{30, 8}, {31, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};

constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit ColorFadeRecord Dim = {};
constinit ColorFadeRecord Undim = {};
struct FlashRecord {
  uint8_t own[128];
  RgbaFadeRecord fade;
};
constinit FlashRecord Flash = {};
constinit ScreenShakeRecord Shake = {};
constinit ValueFadeRecord Level = {};
constinit ScreenZoom Zoom = {};
constinit Mat4 CasterMatrix = {};
constinit Mat4 LightBlock = {};

int DimScene(ScriptContext*) {
  ColorFadeStart(&Dim, 10, 1.0f, 0.5f, 0);
  return 0;
}

int FlashShakeZoom(ScriptContext*) {
  Flash.fade = RgbaFadeRecord{{255, 255, 255, 128}, {255, 255, 255, 0}, 0, 4, 4, 1, 0x48, {}};
  TaskStart(&RgbaFadeTask, RgbaFadeData(&Flash.fade), 1);
  Shake = ScreenShakeRecord{nullptr, {4.0f, 4.0f, 4.0f}, {0.0f, 2.0f, 0.0f}, 0.0f, 1.0f / 6.0f, 0, 6, 0, 0};
  TaskStart(&ScreenShakeTask, TaskWord(&Shake), 1);
  Zoom = ScreenZoom{};
  Zoom.color[0] = Zoom.color[1] = Zoom.color[2] = 128;
  Zoom.color[3] = 64;
  Zoom.zoomWeights[1] = 0.05f;
  Zoom.pointMode = kZoomPointTrack;
  Zoom.pointArg = 0;
  ScreenZoomStart(&Zoom);
  Zoom.totalFrames = Zoom.framesLeft = 6;
  Zoom.fadeFrames = 2;
  return 0;
}

int StartInstances(ScriptContext*) {
  PppInstanceCreate(&InstanceA, 1.0f, 0, 0);
  PppInstanceCreate(&InstanceB, 1.0f, 1, 0);
  ActorMatrixSave(&CasterMatrix);
  LightVectorDouble(&LightBlock);
  Level = ValueFadeRecord{nullptr, 0, 60, 0, 3, 3, 0, 0};
  TaskStart(&ValueFadeTask, TaskWord(&Level), 1);
  return 0;
}

int GiveBack(ScriptContext*) {
  ActorMatrixSave(nullptr);
  ColorFadeStart(&Undim, 10, 0.5f, 1.0f, 0);
  return 0;
}

SCRIPT(TimelineScript,
       script::CameraSetEye(0, kEye),
       script::CameraSetTarget(0, kTarget),
       script::CameraSetFov(0, &kFov),
       script::CameraSelect(0),
       script::CameraPath(0xffff, 0, kEyePath, 3, 5),
       script::SoundPlay(0, &Package, script::Halves(64, 256)),
       script::SetHostValue(20),
       script::HostChannel(0, 0x10000),
       script::RenderMode(1),
       script::CommandListActor(-1, &CasterList, kCasterItems),
       script::Native(&DimScene),
       script::Wait(15),
       script::CameraOrbit(0, 0, kEyeOrbit, 2, 4),
       script::CameraFovCurve(0, kFovCurve, 2, 4),
       script::Native(&FlashShakeZoom),
       script::Wait(8),
       script::CameraShakeOn(0xffff, 2 * 4096, 0, script::Halves(1, 0)),
       script::Native(&StartInstances),
       script::PppPause(1, &InstanceA),
       script::ActorColorFade(0, 2048, 2048, 2048, 10),
       script::ActorSetVisible(0, 0),
       script::ActorScaledValue(-1, 2048, 10),
       script::Cue(0, &Package, 1),
       script::ItemBind(1, &Package, 0),
       script::Wait(4),
       script::CameraShakeOff(0),
       script::PppPause(0, &InstanceA),
       script::PppRelease(&EffectPppManager, &InstanceA),
       script::PppRelease(&EffectPppManager, &InstanceB),
       script::ActorColorFade(0, 4096, 4096, 4096, 0),
       script::ActorSetVisible(0, 1),
       script::ActorScaledValue(-1, 4096, 0),
       script::RenderMode(0),
       script::ItemUnbind(),
       script::Native(&GiveBack),
       script::CameraRollCurve(0, kRollCurve, 2, 4),
       script::Wait(10),
       script::End());

void TimelineTask(TaskNode* node) {
  const int script = ScriptVmRun(&Timeline);
  const int list = CommandListStep(&CasterList);
  CameraTrackStep();
  if (script == 1 && list == 1) TimelineDone(node);
}

void OnLoaded() {
  fxprobe::BindPrograms(&Package, WorkBuffer);
  CameraTrackReset();
  Host::SceneFlagsSet(4);
  ScriptStart(&Timeline, TimelineScript.First());
  fxprobe::StartTimeline(&TimelineTask);
}

}  // namespace

FX_PROBE_EFFECT(Package, Programs, OnLoaded, InfoBlock);
