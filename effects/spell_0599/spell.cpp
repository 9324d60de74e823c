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

// Two scripts run over the same 322 frames: Main drives the actors and the bone trails, Camera the
// views, shake and sounds. Neither waits for the other, so they agree only through their Wait
// totals. Frame 120 is the strike in both. BoneTrailMember hands the two scripts to the shared
// bone-trail code once loading is done.
BONE_TRAIL_MEMBER_PACKAGES();

// Only the number is set, as four characters with its leading zero; the other fields keep their
// defaults.
constexpr InfoBlockDesc kInfo{.number = {'0', '5', '9', '9'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// Runs as a Native step at frame 0 of Main, before the spin starts and its hook is set.
int Spell0599TrailsStart(ScriptContext*) {
  Host::SceneSetDistance(0, 0x10000);
  Host::SceneSetDistance(1, 0x20000);
  BoneTrailsReset(4.0f);
  Work->trailHold = 1;
  BoneTrailTaskEnsure();
  return 0;
}

using namespace script;

constexpr uint32_t kLevel = Halves(64, 256);
constexpr int32_t kCaster = 0xffff;
constexpr int32_t kTarget = 0;

// The hook set at frame 0 steps the spin through the next three waits, 80 + 20 + 20 = 120 frames,
// until ClearHook. The target hidden at frame 0 is shown again only at the strike, so a new exit
// before then must show it too. The waits add up to 120 + 30 + 172 = 322; a changed wait needs the
// same change in Camera.
SCRIPT(Main,
       // 0
       Native(&BoneTrailHostSwitchOff), PackageLoad(&ProgramPackage, Halves(3, 13)), GroupSetVisible(0),
       ActorSetVisible(kTarget, 0), Native(&Spell0599TrailsStart), SetRegister(0, 0), SetRegister(1, 0),
       SetRegister(2, 0), SetRegister(3, 1), Native(&BoneTrailAmbientFadeSetup), RenderMode(0),
       CommandListActor(kCaster, &CasterCommands, BoneTrailCasterFlyList), ActorSetVisible(kCaster, 1),
       ActorParam(kCaster, 0), ActorSwitch(kCaster, 1), Native(&BoneTrailSpinStart),
       SetHook(&BoneTrailSpinStep), Wait(80),
       // 80
       RenderMode(1), Native(&BoneTrailFadeBackStart), Wait(20), Wait(20),
       // 120: the strike
       ClearHook(), Native(&BoneTrailScreenRestore), ActorSwitch(kCaster, 0), Native(&BoneTrailStrikeAndPush),
       ActorParam(kCaster, -1), CommandListActor(kCaster, &CasterCommands, BoneTrailCasterStrikeList),
       ActorSetVisible(kTarget, 1), CommandListActor(kTarget, &TargetCommands, BoneTrailTargetHitList), Wait(30),
       // 150
       Native(&BoneTrailTrailsFade), Wait(172),
       // 322
       End());

// The waits give 120 + 40 + 19 + 143 = 322, the length of Main. The shake runs until it is
// switched off at the strike, where the roll curve is replaced by a single zero key.
SCRIPT(Camera,
       // 0
       CameraSetEye(BoneTrailEyeStart), CameraSetTarget(BoneTrailTargetStart), CameraSetFov(BoneTrailFovBase),
       CameraSelect(0), Cue(0, &CuePackage, 2), SoundPlay(0, &ProgramPackage, kLevel),
       CameraShakeOn(4096, 3 * 4096, Halves(1, 3)), SetHostValue(40), CameraOrbit(0, BoneTrailSpinOrbit, 3, 50),
       CameraPath(1, BoneTrailSpinTarget, 3, 50), CameraRollCurve(BoneTrailSpinRoll, 3, 50), Wait(120),
       // 120
       CameraShakeOff(), CameraRollCurve(BoneTrailRollZero, 1, 1), CameraOrbit(0, BoneTrailStrikeOrbit, 2, 30),
       CameraPath(1, BoneTrailStrikeTarget, 2, 30), Wait(40),
       // 160
       SoundPlay(1, &ProgramPackage, kLevel), CameraOrbit(0, BoneTrailFinalOrbit, 3, 50),
       CameraPath(1, BoneTrailFinalTarget, 1, 1), CameraSetRoll(BoneTrailRollFinal), CameraSetFov(BoneTrailFovFinal),
       Wait(19),
       // 179
       SoundPlay(0, &CuePackage, kLevel), Wait(143),
       // 322
       End());

// The first two items of package A and one sound bank.
int Spell0599Start(EffectHandle handle) { return BoneTrailStartLoading(handle, 2, 1); }

// The load callback takes no arguments, so this wrapper supplies the member record.
void Spell0599OnLoaded() { BoneTrailOnLoaded(BoneTrailMember); }

}  // namespace

// Defined outside the unnamed namespace because the shared header declares it, which is also why
// Spell0599OnLoaded can name it above.
constinit const BoneTrailMemberData BoneTrailMember = {
    .programPackage = &ProgramPackage,
    .cuePackage = &CuePackage,
    .mainScript = Main.First(),
    .cameraScript = Camera.First(),
    .timelineTask = &BoneTrailTimelineTask,
    .drawTask = nullptr,
    .sparePoint = false,
};

constinit EffectDescription ThisEffect = {&ProgramPackage, Programs.entry, &Spell0599OnLoaded, kPppWorkSize};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &Spell0599Start, .end = &StandardEndWithSound, .draw = &StartupWait},
                                      &InfoBlock));
