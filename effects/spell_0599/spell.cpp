// Effect 0599: the last 322 frames of the bone-trail effect on their own:
// the caster spins down with its bone trails, the screen fades back, the
// strike and the end.
#include "effects/families/bone_trail/bone_trail.h"
#include "effects/families/bone_trail/packages.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/script_writer.h"
#include "fxlib/standard_frame.h"

namespace {

BONE_TRAIL_MEMBER_PACKAGES();

constexpr InfoBlockDesc kInfo{.number = {'0', '5', '9', '9'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

int Spell0599TrailsStart(ScriptContext*) {
  Host::SceneSetDistance(0, 0x10000);
  Host::SceneSetDistance(1, 0x20000);
  Spell0168TrailsReset(4.0f);
  Work->trailHold = 1;
  Spell0168TrailTaskEnsure();
  Spell0168FlashColors(&Work->flashes[1], 128, 0, 0, 0);
  return 0;
}

void Spell0599TimelineTask(TaskNode* node) { Spell0168TimelineTask(node); }

using namespace script;

constexpr uint32_t kLevel = Halves(64, 256);
constexpr int32_t kCaster = 0xffff;
constexpr int32_t kTarget = 0;

SCRIPT(Main,
       // 0
       Native(&Spell0168HostSwitchOff), PackageLoad(&ProgramPackage, Halves(3, 13)), GroupSetVisible(0),
       ActorSetVisible(kTarget, 0), Native(&Spell0599TrailsStart), SetRegister(0, 0), SetRegister(1, 0),
       SetRegister(2, 0), SetRegister(3, 1), Native(&Spell0168ColorFadeSetup), RenderMode(0),
       CommandListActor(kCaster, &CasterCommands, Spell0168ListL2), ActorSetVisible(kCaster, 1),
       ActorParam(kCaster, 0), ActorSwitch(kCaster, 1), Native(&Spell0168BoneTrailsStart),
       SetHook(&Spell0168SpinStep), Wait(80),
       // 80
       RenderMode(1), Native(&Spell0168ColorFadeStart), Wait(20), Wait(20),
       // 120: the strike
       ClearHook(), Native(&Spell0168RestoreColorScale), ActorSwitch(kCaster, 0), Native(&Spell0168ReleaseInstances),
       ActorParam(kCaster, -1), CommandListActor(kCaster, &CasterCommands, Spell0168ListL4),
       ActorSetVisible(kTarget, 1), CommandListActor(kTarget, &TargetCommands, Spell0168ListL5), Wait(30),
       // 150
       Native(&Spell0168ClearFlag), Wait(172),
       // 322
       End());

SCRIPT(Camera,
       // 0
       CameraSetEye(Spell0168EyeStart), CameraSetTarget(Spell0168TargetStart), CameraSetFov(Spell0168Fov1024),
       CameraSelect(0), Cue(0, &CuePackage, 2), SoundPlay(0, &ProgramPackage, kLevel),
       CameraShakeOn(4096, 3 * 4096, Halves(1, 3)), SetHostValue(40), CameraOrbit(0, Spell0168SpinOrbit, 3, 50),
       CameraPath(1, Spell0168SpinTarget, 3, 50), CameraRollCurve(Spell0168SpinRoll, 3, 50), Wait(120),
       // 120
       CameraShakeOff(), CameraRollCurve(Spell0168RollZero, 1, 1), CameraOrbit(0, Spell0168StrikeOrbit, 2, 30),
       CameraPath(1, Spell0168StrikeTarget, 2, 30), Wait(40),
       // 160
       SoundPlay(1, &ProgramPackage, kLevel), CameraOrbit(0, Spell0168FinalOrbit, 3, 50),
       CameraPath(1, Spell0168FinalTarget, 1, 1), CameraSetRoll(Spell0168RollFinal), CameraSetFov(Spell0168Fov514),
       Wait(19),
       // 179
       SoundPlay(0, &CuePackage, kLevel), Wait(143),
       // 322
       End());

int Spell0599Start(EffectHandle handle) {
  Spell0168StartBegin(handle);
  Host::ResourcePackagePrepare(&ProgramPackage);
  Host::ResourceLoadRange(&ProgramPackage, 0, 2, 1);
  Host::ResourceRegisterRange(&ProgramPackage, 0, 1000, 1);
  Host::ResourcePackagePrepare(&CuePackage);
  Host::SoundBankLoad(Host::ResourceGetItem(&CuePackage, 6, 0), 0, 1);
  Spell0168StartFinish();
  return 0;
}

void Spell0599OnLoaded() { Spell0168OnLoadedWith(Spell0168Member); }

}  // namespace

constinit const Spell0168Data Spell0168Member = {&ProgramPackage, &CuePackage, Main.First(), Camera.First(),
                                                 &Spell0599TimelineTask, nullptr, false};

constinit EffectDescription ThisEffect = {&ProgramPackage, Programs.entry, &Spell0599OnLoaded, kPppWorkSize};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &Spell0599Start, .end = &StandardEndWithSound, .draw = &StartupWait},
                                      &InfoBlock));
