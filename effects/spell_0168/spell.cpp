// Effect 0168: the caster glides, rises and spins down onto the first target
// with four bone trails, and strikes it; a main script and a camera and sound
// script of 842 frames each.
#include "effects/families/bone_trail/bone_trail.h"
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

constexpr auto kPrograms =
    MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppScale, ppp::pppColor,
                 ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
// The glide's sweep (5), the bursts (3, 4), the hover (1) and the descent's
// programs (6, 7) run until the script releases them; the strike's two (2, 0)
// end by themselves, the later one after the scripts. Entry 8 of the set's
// list is the trails' sprite source; no instance plays it.
constexpr uint16_t N = program_set::kNeverEnds;
constexpr uint32_t kSetPrograms = kBoneTrailPrograms + 1;
constexpr uint16_t kLifetimes[kSetPrograms] = {160, N, 60, N, N, N, N, N, N};
constinit auto Programs = FULL_PPP_TABLE(kPrograms);
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kSetPrograms, kLifetimes)};
// Package A: models, the sounds A0 to A6 and the program set; package B: the
// sounds B0 to B3 and the cue item.
constexpr PackageComposition kProgramItems =
    program_set::WithProgramSets(PackageCounts({{2, 1}, {3, 8}, {6, 7}}), kSets, 1);
constinit ResourcePackageImage<PackageSize(kProgramItems)> ProgramPackage =
    program_set::BuildPackage<PackageSize(kProgramItems)>(kProgramItems, kSets, 1);
constexpr PackageComposition kCueItems = PackageCounts({{3, 7}, {6, 4}, {9, 1}});
RESOURCE_PACKAGE(CuePackage, kCueItems);

constexpr InfoBlockDesc kInfo{.number = {'0', '1', '6', '8'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// ---------------------------------------------------------------------------
// Camera keys, in the first target's frame.

constinit float EyeOrbit0[] = {0.3334f, -2.371f, 152.3f, 0.5309f, 3.018f, 10.1f};
constinit float TargetPath0[] = {0.0f, -15.0f, 0.0f, 0.4528f, -12.41f, 6.617f};
constinit float Eye110[] = {0.0f, 0.0f, -1000.0f, 0.0f, 0.0f, -980.0f, 0.0f, 0.0f, -850.0f,
                            0.0f, 0.0f, -400.0f, 0.0f, 0.0f, 800.0f};
constinit float Origin[] = {0.0f, 0.0f, 0.0f};
constinit float Roll200[] = {0.4014f};
constinit float Eye200[] = {-1.403f, 46.0f, -336.6f};
constinit float Target200[] = {0.0f, -94.0f, -26.0f};
constinit float Eye215[] = {-1.558f, 61.0f, -371.1f, 62.81f, 216.0f, -391.4f};
constinit float Target215[] = {0.0f, -94.0f, -26.0f, -66.0f, -476.0f, 22.0f};
constinit float Fov215[] = {1024.0f, 894.0f};
constinit float EyeOrbit265[] = {-0.9706f, 0.971f, 123.7f, -0.483f, 2.51f, 27.98f};
constinit float Target265[] = {-2.0f, -537.0f, -6.0f, 0.0f, -560.0f, -6.0f};
constinit float EyeOrbit370[] = {-1.556f, -1.5f, 438.1f, -0.9884f, -3.108f, 770.0f};
constinit float Target370[] = {0.0f, -201.0f, 0.0f, 0.0f, -201.0f, 0.0f};
constinit float EyeOrbit500[] = {-0.9884f, -3.108f, 770.0f, -0.3736f, -3.106f, 485.0f};
constinit float Target500[] = {0.0f, -201.0f, 0.0f, 0.0f, -6.999f, -23.0f};

using namespace script;

constexpr uint32_t kLevel = Halves(64, 256);
constexpr int32_t kCaster = 0xffff;
constexpr int32_t kTarget = 0;
void* const A = &ProgramPackage;
void* const B = &CuePackage;

SCRIPT(Main,
       // 0
       Native(&Spell0168HostSwitchOff), PackageLoad(&ProgramPackage, Halves(5, 15)), GroupSetVisible(0),
       ActorSetVisible(kCaster, 0), Native(&Spell0168OpeningFlash),
       CommandListActor(kTarget, &TargetCommands, Spell0168ListL1), Wait(110),
       // 110
       SetRegister(0, 10), SetRegister(1, 32), SetRegister(2, 128), SetRegister(3, 90),
       Native(&Spell0168ColorFadeSetup), ActorSetVisible(kTarget, 0), ActorSetVisible(kCaster, 1),
       ActorParam(kCaster, 0), CommandListActor(kCaster, &CasterCommands, Spell0168ListL2), RenderMode(0), HostPoll(),
       Native(&Spell0168ApproachStart), SetHook(&Spell0168ApproachStep), Wait(89),
       // 199
       Native(&Spell0168TargetBurstStart), Wait(1),
       // 200
       ClearHook(), CommandListActor(kCaster, &CasterCommands, Spell0168ListL3), Native(&Spell0168RiseStart),
       SetHook(&Spell0168RiseStep), Wait(20),
       // 220
       SetHook(&Spell0168RiseSlowStep), Wait(20),
       // 240
       ClearHook(), Wait(40),
       // 280
       Native(&Spell0168ClearFlag), Wait(70),
       // 350: the wait routine takes ten frames
       SetRegister(0, 0), SetRegister(1, 0), SetRegister(2, 0), SetRegister(3, 10), Native(&Spell0168ColorFadeSetup),
       SetRegister(0, 10), WaitNative(&Spell0168ShrinkAndRelease),
       // 360
       PackageLoad(&CuePackage, Halves(0, 8)), Wait(5),
       // 365
       HostPoll(), Wait(5),
       // 370
       ActorSetVisible(kCaster, 0), Native(&Spell0168HoverStart), Wait(110),
       // 480
       ActorSetVisible(kCaster, 1), CommandListActor(kCaster, &CasterCommands, Spell0168ListL2),
       SetHook(&Spell0168DescendStep), Native(&Spell0168ActorLevelRestore), Wait(40),
       // 520
       ClearHook(), ActorSwitch(kCaster, 1), Native(&Spell0168BoneTrailsStart), SetHook(&Spell0168SpinStep), Wait(80),
       // 600
       RenderMode(1), Native(&Spell0168ColorFadeStart), Wait(20),
       // 620
       PackageLoad(&CuePackage, Halves(9, 10)), PackageLoad(&CuePackage, Halves(11, 11)), Wait(20),
       // 640: the strike
       ClearHook(), Native(&Spell0168RestoreColorScale), ActorSwitch(kCaster, 0), HostPoll(),
       Native(&Spell0168ReleaseInstances), ActorParam(kCaster, -1),
       CommandListActor(kCaster, &CasterCommands, Spell0168ListL4), ActorSetVisible(kTarget, 1),
       CommandListActor(kTarget, &TargetCommands, Spell0168ListL5), Wait(30),
       // 670
       Native(&Spell0168ClearFlag), Wait(172),
       // 842
       End());

SCRIPT(Camera,
       // 0
       CameraSetEye(Spell0168EyeStart), CameraSetTarget(Spell0168TargetStart), CameraSetFov(Spell0168Fov1024), CameraSelect(0), Cue(0, &CuePackage, 0),
       SoundPlay(0, &ProgramPackage, kLevel), CameraOrbit(0, EyeOrbit0, 2, 65), CameraPath(1, TargetPath0, 2, 65),
       Wait(110),
       // 110
       Cue(0, &CuePackage, 1), SoundPlay(1, &ProgramPackage, kLevel), SoundPlay(0, &CuePackage, kLevel),
       CameraPath(0, Eye110, 5, 30), CameraPath(1, Origin, 1, 1), SetHostValue(60), Wait(90),
       // 200
       SetHostValue(0), SoundPlay(2, &ProgramPackage, kLevel), HostChannel(0, 0), HostChannel(1, 0x8000),
       CameraPath(0, Eye200, 1, 1), CameraPath(1, Target200, 1, 1), CameraSetRoll(Roll200), Wait(15),
       // 215
       CameraPath(0, Eye215, 2, 50), CameraPath(1, Target215, 2, 50), CameraFovCurve(Fov215, 2, 50), Wait(50),
       // 265
       SoundPlay(1, &CuePackage, kLevel), ItemBind(2, &CuePackage, 0), HostChannel(0, 0x10000),
       HostChannel(1, 0x20000), CameraOrbit(0, EyeOrbit265, 2, 30), CameraPath(1, Target265, 2, 30),
       CameraSetRoll(Spell0168RollZero), CameraFovCurve(Spell0168Fov1024, 1, 1), Wait(85), Wait(20),
       // 370
       SoundPlay(3, &ProgramPackage, kLevel), HostChannel(0, 0), HostChannel(1, 0), CameraOrbit(0, EyeOrbit370, 2, 80),
       CameraPath(1, Target370, 2, 80), Wait(95),
       // 465
       ItemUnbind(), SoundPlay(2, &CuePackage, kLevel), ItemBind(3, &CuePackage, 1), Wait(25),
       // 490
       SoundPlay(4, &ProgramPackage, kLevel), Wait(10),
       // 500
       CameraOrbit(0, EyeOrbit500, 2, 20), CameraPath(1, Target500, 2, 20), Wait(20),
       // 520
       HostChannel(0, 0x10000), HostChannel(1, 0x20000), Cue(0, &CuePackage, 2), SoundPlay(5, &ProgramPackage, kLevel),
       CameraShakeOn(4096, 3 * 4096, Halves(1, 3)), SetHostValue(40), CameraOrbit(0, Spell0168SpinOrbit, 3, 50),
       CameraPath(1, Spell0168SpinTarget, 3, 50), CameraRollCurve(Spell0168SpinRoll, 3, 50), Wait(120),
       // 640
       CameraShakeOff(), CameraRollCurve(Spell0168RollZero, 1, 1), CameraOrbit(0, Spell0168StrikeOrbit, 2, 30),
       CameraPath(1, Spell0168StrikeTarget, 2, 30), Wait(40),
       // 680
       SoundPlay(6, &ProgramPackage, kLevel), CameraOrbit(0, Spell0168FinalOrbit, 3, 50),
       CameraPath(1, Spell0168FinalTarget, 1, 1), CameraSetRoll(Spell0168RollFinal), CameraSetFov(Spell0168Fov514), Wait(19),
       // 699
       ItemUnbind(), SoundPlay(3, &CuePackage, kLevel), Wait(143),
       // 842
       End());

void Spell0168OnLoaded() { Spell0168OnLoadedWith(Spell0168Member); }

}  // namespace

constinit const Spell0168Data Spell0168Member = {
    A, B, Main.First(), Camera.First(), &Spell0168TimelineTask};

constinit EffectDescription ThisEffect = {&ProgramPackage, Programs.entry, &Spell0168OnLoaded, kPppWorkSize};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &Spell0168Start, .end = &StandardEndUnbind, .draw = &StartupWait},
                                      &InfoBlock));
