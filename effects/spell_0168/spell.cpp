// Effect 0168: the caster glides, rises and spins down onto the first target
// with four bone trails, and strikes it; a main script and a camera and sound
// script of 842 frames each.
#include "effects/families/bone_trail/bone_trail.h"
#include "effects/families/bone_trail/packages.h"
#include "effects/families/bone_trail/camera_script.h"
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

// Defines the ProgramPackage, CuePackage and Programs used below, so it must stand before A and B,
// which take the packages' addresses.
BONE_TRAIL_MEMBER_PACKAGES();

constexpr InfoBlockDesc kInfo{.number = {'0', '1', '6', '8'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// ---------------------------------------------------------------------------
// Camera keys, in the first target's frame.

constinit float EyeOrbit0[] = {0.3334f, -2.371f, 152.3f, 0.5309f, 3.018f, 10.1f};
// Two keys of three floats each, to match the 2 in the CameraPath call, as for EyeOrbit0.
constinit float TargetPath0[] = {0.0f, -15.0f, 0.0f, 0.4528f, -12.41f, 6.617f};
// The rise's and the climb's eye keys.
constinit float EyeRise[] = {-1.403f, 46.0f, -336.6f};
constinit float EyeClimb[] = {-1.558f, 61.0f, -371.1f, 62.81f, 216.0f, -391.4f};

using namespace script;

constexpr uint32_t kLevel = kBoneTrailSoundLevel;
constexpr int32_t kCaster = 0xffff;
constexpr int32_t kTarget = 0;
void* const A = &ProgramPackage;
void* const B = &CuePackage;

// Frame numbers are running sums of the waits, except at 350, where WaitNative holds the script
// for ten frames in place of a Wait. Register order matters there: BoneTrailAmbientFadeSetup is
// called with 0, 0, 0, 10 in registers 0 to 3, and only then does register 0 become 10 for
// BoneTrailBurstsShrink. One hook is in place at a time: SetHook at 220 replaces the rise step
// with the slow step, and elsewhere ClearHook ends a hook. The target stays hidden from 110 to
// 640, the caster from 370 to 480.
SCRIPT(Main,
       // 0
       Native(&BoneTrailHostSwitchOff), PackageLoad(&ProgramPackage, Halves(5, 15)), GroupSetVisible(0),
       ActorSetVisible(kCaster, 0), Native(&BoneTrailOpeningFlash),
       CommandListActor(kTarget, &TargetCommands, BoneTrailTargetOpeningList), Wait(110),
       // 110
       SetRegister(0, 10), SetRegister(1, 32), SetRegister(2, 128), SetRegister(3, 90),
       Native(&BoneTrailAmbientFadeSetup), ActorSetVisible(kTarget, 0), ActorSetVisible(kCaster, 1),
       ActorParam(kCaster, 0), CommandListActor(kCaster, &CasterCommands, BoneTrailCasterFlyList), RenderMode(0), HostPoll(),
       Native(&BoneTrailApproachStart), SetHook(&BoneTrailApproachStep), Wait(89),
       // 199
       Native(&BoneTrailTargetBurstStart), Wait(1),
       // 200
       ClearHook(), CommandListActor(kCaster, &CasterCommands, BoneTrailCasterRiseList), Native(&BoneTrailRiseStart),
       SetHook(&BoneTrailRiseStep), Wait(20),
       // 220
       SetHook(&BoneTrailRiseSlowStep), Wait(20),
       // 240
       ClearHook(), Wait(40),
       // 280
       Native(&BoneTrailTrailsFade), Wait(70),
       // 350: the wait routine takes ten frames
       SetRegister(0, 0), SetRegister(1, 0), SetRegister(2, 0), SetRegister(3, 10), Native(&BoneTrailAmbientFadeSetup),
       SetRegister(0, 10), WaitNative(&BoneTrailBurstsShrink),
       // 360
       PackageLoad(&CuePackage, Halves(0, 8)), Wait(5),
       // 365
       HostPoll(), Wait(5),
       // 370
       ActorSetVisible(kCaster, 0), Native(&BoneTrailHoverStart), Wait(110),
       // 480
       ActorSetVisible(kCaster, 1), CommandListActor(kCaster, &CasterCommands, BoneTrailCasterFlyList),
       SetHook(&BoneTrailDescendStep), Native(&BoneTrailCasterFadeIn), Wait(40),
       // 520
       ClearHook(), ActorSwitch(kCaster, 1), Native(&BoneTrailSpinStart), SetHook(&BoneTrailSpinStep), Wait(80),
       // 600
       RenderMode(1), Native(&BoneTrailFadeBackStart), Wait(20),
       // 620
       PackageLoad(&CuePackage, Halves(9, 10)), PackageLoad(&CuePackage, Halves(11, 11)), Wait(20),
       // 640: the strike
       ClearHook(), Native(&BoneTrailScreenRestore), ActorSwitch(kCaster, 0), HostPoll(),
       Native(&BoneTrailStrikeAndPush), ActorParam(kCaster, -1),
       CommandListActor(kCaster, &CasterCommands, BoneTrailCasterStrikeList), ActorSetVisible(kTarget, 1),
       CommandListActor(kTarget, &TargetCommands, BoneTrailTargetHitList), Wait(30),
       // 670
       Native(&BoneTrailTrailsFade), Wait(172),
       // 842
       End());

// The opening move takes 65 frames, which leaves 45 before the next part.
// BONE_TRAIL_CAMERA_FROM_GLIDE supplies everything from 110 on, the closing End() included, and
// has to last 842 - 110 = 732 frames to finish together with Main.
SCRIPT(Camera,
       // 0
       CameraSetEye(BoneTrailEyeStart), CameraSetTarget(BoneTrailTargetStart), CameraSetFov(BoneTrailFovBase), CameraSelect(0), Cue(0, &CuePackage, 0),
       SoundPlay(0, &ProgramPackage, kLevel), CameraOrbit(0, EyeOrbit0, 2, 65), CameraPath(1, TargetPath0, 2, 65),
       Wait(110),
       // 110 on
       BONE_TRAIL_CAMERA_FROM_GLIDE(&ProgramPackage, &CuePackage, 1, 1, EyeRise, EyeClimb));

// The load entry in ThisEffect is a function without arguments, so this wrapper passes
// BoneTrailMember to the shared loader. The object is defined further down and must already be
// declared by the family's header.
void Spell0168OnLoaded() { BoneTrailOnLoaded(BoneTrailMember); }

}  // namespace

// The shared bone trail code gets this effect's data from here. The effect uses the shared
// timeline task, has no draw task and leaves sparePoint false.
constinit const BoneTrailMemberData BoneTrailMember = {
    .programPackage = A,
    .cuePackage = B,
    .mainScript = Main.First(),
    .cameraScript = Camera.First(),
    .timelineTask = &BoneTrailTimelineTask,
    .drawTask = nullptr,
    .sparePoint = false,
};

// Names only ProgramPackage; CuePackage is reached through BoneTrailMember and the scripts.
constinit EffectDescription ThisEffect = {&ProgramPackage, Programs.entry, &Spell0168OnLoaded, kPppWorkSize};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &BoneTrailStart, .end = &StandardEndUnbind, .draw = &StartupWait},
                                      &InfoBlock));
