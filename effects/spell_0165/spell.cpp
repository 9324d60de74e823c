// Effect 0165: resources, the caster's command lists, camera keys, the two
// 741-frame scripts, the scene set-up and the end watch.
#include "effects/spell_0165/spell.h"

#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "fxlib/battle_context.h"
#include "fxlib/command_list.h"
#include "fxlib/effect.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/script_writer.h"
#include "fxlib/standard_frame.h"

namespace {

// Package A: textures (the shard textures are items 6 and 7), models with the
// shard mesh (kind 4 item 0) and the shard shapes (items 1 to 5), and the
// program set of programs 0 to 7; package B: seven sounds and a cue item.
constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                                        ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove);
// Sizes kLifetimes and tells PlanOf how many programs to lay out, so a ninth program needs this
// count and a ninth lifetime changed together.
constexpr int kProgramCount = 8;
// The main programs (0 and 7) and the caster's programs (3, 4) run until the
// script releases them.
constexpr uint16_t N = program_set::kNeverEnds;
// Indexed by program number. Programs 1, 5 and 6 have lifetimes of 90, 120 and 60 and end by
// themselves; program 2 is N as well, so it too stays live until it is released, and the end watch
// waits for that.
constexpr uint16_t kLifetimes[kProgramCount] = {N, 90, N, N, N, 120, 60, N};
constinit auto Programs = FULL_PPP_TABLE(kPrograms);
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kProgramCount, kLifetimes)};
// Each pair is an item kind and its count. The six items of kind 4 are the shard mesh and the five
// shard shapes, so a new shape raises that 6. The program set is added on top of these counts.
constexpr PackageComposition kItemsA = program_set::WithProgramSets(PackageCounts({{2, 8}, {3, 8}, {4, 6}}), kSets, 1);
constinit ResourcePackageImage<PackageSize(kItemsA)> PackageA =
    program_set::BuildPackage<PackageSize(kItemsA)>(kItemsA, kSets, 1);
// Seven sounds of kind 6, numbered 0 to 6. The camera script plays each of them once, in the order
// 0, 3, 1, 4, 5, 2, 6.
constexpr PackageComposition kItemsB = PackageCounts({{6, 7}, {9, 1}});
RESOURCE_PACKAGE(PackageB, kItemsB);

constexpr InfoBlockDesc kInfo{.number = {'0', '1', '6', '5'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

ShardFieldWorkArea& W() { return *ShardFieldWork; }

// The battle settings in which the main program is program 7 in slot 7.
constexpr int32_t kMainSevenScenes[] = {0x1e70000, 0x2350000, 0x2360000, 0x2380000, 0x24a0000, 0x18b0046, -1};

constexpr CommandItem kList1[] = {{-3, 0}, {176, 135}, {-3, 0}, {177, -2}, {178, 60}, {179, -2}, {180, -4}};
constexpr CommandItem kList2[] = {{-3, 0}, {181, -4}};
constexpr uint32_t kSoundLevel = script::Halves(64, 256);
constexpr int32_t kCaster = 0xffff;

// Camera keys in camera track 0's frame (the caster's place and facing).
constinit float StartEye[3] = {-6.5124f, -14.0f, -3.0f};
// Key arrays hold three floats for each eye or target key and one for each field of view or roll
// key. The count in the camera instruction must match: E40 has 9 floats and is passed with 3 keys,
// E135 has 12 and is passed with 4.
constinit float StartTarget[3] = {0.0f, -17.0f, 0.0f};
constinit float Fov1024[1] = {1024.0f};
constinit float E40[9] = {-0.3949f, -2.0119f, 7.7997f, -0.5f, 1.0f, 20.5699f, -0.5312f, 1.5909f, 33.5699f};
constinit float T40[9] = {0.0f, -17.0f, 0.0f, 0.0f, -17.0f, -1.5f, 0.0f, -17.0f, -3.0f};
constinit float E80[6] = {-5.8405f, -3.9944f, 14.6626f, 22.1965f, -17.9944f, 36.2322f};
constinit float Fov80[1] = {624.0f};
constinit float E135[12] = {-0.1579f, 1.4295f, 16.1199f, -0.1064f, 1.2474f, 4.4718f,
                            -0.28f,   -1.2325f, 60.7145f, -0.2263f, -3.1233f, 57.9521f};
constinit float T135[12] = {-0.4062f, -5.0f, -1.6104f, -3.4051f, -17.0f, -3.6106f,
                            5.5937f,  -16.0f, -6.6104f, -0.4052f, -14.0f, -12.6106f};
constinit float E285[9] = {0.951f, 2.2577f, 31.9117f, 0.951f, 2.2577f, 31.9117f, -0.2816f, 1.9956f, 43.1931f};
constinit float T285[9] = {-1.4052f, -15.0f, -4.6106f, -1.4052f, -15.0f, -4.6106f, 1.5947f, -14.0f, -1.6106f};
constinit float E400[3] = {-0.021f, 1.7009f, 95.1134f};
constinit float E445[3] = {-0.2924f, 2.6631f, 16.0096f};
constinit float T445[3] = {0.5927f, -16.0f, 3.3993f};
constinit float E490[6] = {0.594f, 1.1421f, 94.2014f, 0.594f, 1.1421f, 137.2014f};
constinit float E562[3] = {0.0099f, 1.8796f, 11.2026f};
constinit float T562[3] = {1.5427f, -17.0f, 6.4559f};
// The first key repeats E562, and T582 likewise repeats T562, so the move at 582 starts exactly
// where the shot at 562 stands. Change them together or the camera jumps.
constinit float E582[6] = {0.0099f, 1.8796f, 11.2026f, -0.0625f, 1.3969f, 14.2476f};
constinit float T582[6] = {1.5427f, -17.0f, 6.4559f, 2.5927f, -16.0f, 0.4559f};
constinit float Fov641[2] = {1024.0f, 604.0f};
constinit float Roll641[2] = {0.0f, -0.3752f};

using namespace script;

// Frame numbers are running sums of the waits: 40 + 40 + 55 gives 135, and the whole comes to 741.
// CameraScript keeps its own sums, and the two meet at 445, 490 and 562, so a wait changed here
// needs the same shift there. The group shown at 397 was hidden by the camera script at 225. The
// slowing hook stays in from 397 until ClearHook at 562, 48 + 45 + 72 = 165 frames, with register
// 1 set before it is installed.
SCRIPT(ActionScript,
       // 0
       Cue(0, &PackageB, 0), Native(&Spell0165DimScene), CommandListActor(kCaster, &GlobalCommandList, kList1),
       Wait(40),
       // 40
       Native(&Spell0165StartBoneTrail), Wait(40),
       // 80
       Native(&Spell0165StartProgramMain), Wait(55),
       // 135
       Native(&Spell0165StartProgram1), Wait(120),
       // 255
       Native(&Spell0165StartProgram2), Wait(112),
       // 367
       Native(&Spell0165SwitchToPrograms3And5), Wait(30),
       // 397
       script::GroupSetVisible(1), Native(&Spell0165StartProgram4), Native(&Spell0165TintTargets),
       SetRegister(1, 60), SetHook(&Spell0165SlowTargetsHook), Wait(48),
       // 445
       Native(&Spell0165PausePrograms), Wait(45),
       // 490
       Native(&Spell0165ResumePrograms), Wait(72),
       // 562
       ClearHook(), CommandListActor(kCaster, &GlobalCommandList, kList2), Native(&Spell0165ReleasePrograms),
       Wait(70),
       // 632
       Native(&Spell0165StartProgram6), Wait(7),
       // 639
       Native(&Spell0165StartShardBurst), Wait(12),
       // 651
       Native(&ShardFieldTargetMotionsReset), Native(&ShardFieldTargetsColorReset), Wait(90),
       // 741
       Native(&ShardFieldShardsRelease), End());

// A computed key has to be ready before the instruction that takes it, so Spell0165CameraKeyA
// comes ahead of the path with Spell0165TargetA, and likewise for the later keys. States are
// opened and closed in pairs: the glow and the actor switch from 285 to 400, the shake from 445 to
// 562, one bound item from 400 to 490 and another from 490 to 641. The caster is hidden at 400 and
// 490 and shown again at 445 and 562.
SCRIPT(CameraScript,
       // 0
       CameraSetEye(StartEye), CameraSetTarget(StartTarget), CameraSetFov(Fov1024), CameraSelect(0),
       SoundPlay(0, &PackageB, kSoundLevel), SetHostValue(20), Wait(40),
       // 40
       SoundPlay(3, &PackageB, kSoundLevel), CameraOrbit(0, E40, 3, 20), CameraPath(1, T40, 3, 20), Wait(40),
       // 80
       Native(&Spell0165CameraKeyA), CameraPath(0, E80, 2, 40), CameraPath(1, Spell0165TargetA, 1, 1),
       CameraFovCurve(Fov80, 1, 1), Wait(55),
       // 135
       CameraSetFov(Fov1024), CameraOrbit(0, E135, 4, 35), CameraPath(1, T135, 4, 35), Wait(90),
       // 225
       script::GroupSetVisible(0), Wait(30), Wait(30),
       // 285
       ActorSwitch(kCaster, 1), Native(&Spell0165StartGlow), SoundPlay(1, &PackageB, kSoundLevel),
       CameraOrbit(0, E285, 3, 40), CameraPath(1, T285, 3, 40), Wait(115),
       // 400
       SoundPlay(4, &PackageB, kSoundLevel), ItemBind(5, &PackageB, 0), Native(&Spell0165StopGlow),
       ActorSwitch(kCaster, 0), ActorSetVisible(kCaster, 0), Native(&Spell0165MoveProgram3ToTargets),
       Native(&Spell0165CameraKeyB), CameraOrbit(0, E400, 1, 1), CameraPath(1, Spell0165TargetB, 2, 40), Wait(45),
       // 445
       CameraShakeOn(409, 409, Halves(2, 3)), ActorSetVisible(kCaster, 1), Native(&Spell0165MoveProgram3ToCaster),
       CameraOrbit(0, E445, 1, 45), CameraPath(1, T445, 1, 45), Wait(45),
       // 490
       ItemUnbind(), SoundPlay(5, &PackageB, kSoundLevel), ItemBind(6, &PackageB, 1), ActorSetVisible(kCaster, 0),
       Native(&Spell0165MoveProgram3ToTargets), Native(&Spell0165CameraKeyC), CameraOrbit(0, E490, 2, 72),
       CameraPath(1, Spell0165TargetC, 1, 72), Wait(72),
       // 562
       CameraShakeOff(), ActorSetVisible(kCaster, 1), Cue(0, &PackageB, 1), SoundPlay(2, &PackageB, kSoundLevel),
       CameraOrbit(0, E562, 1, 1), CameraPath(1, T562, 1, 1), Wait(20),
       // 582
       CameraOrbit(0, E582, 2, 60), CameraPath(1, T582, 2, 60), Wait(59),
       // 641
       ItemUnbind(), SoundPlay(6, &PackageB, kSoundLevel), Native(&Spell0165CameraKeyD),
       CameraFovCurve(Fov641, 2, 33), CameraRollCurve(Roll641, 2, 33), CameraPath(0, Spell0165EyeD, 2, 33),
       CameraPath(1, Spell0165TargetE, 2, 33), Wait(100),
       // 741
       End());

void Spell0165SceneSetup() {
  const int32_t scene = Host::BattleGetSceneId();
  // Scene 0x2350000 is in the list and gives 7; a scene that is not in it gives 0. The -1 closes
  // the list and is no scene.
  W().mainSlot = ListContains(kMainSevenScenes, scene) ? 7 : 0;
  ShardFieldSceneSetupCommon(scene);
  // Stored by target number, from 0 to targetCount - 1, while the host is asked by actor index;
  // with no targets nothing is stored.
  for (int i = 0; i < Battle.targetCount; ++i)
    W().targetValues[i] = Host::CharacterGetStateValue(BattleContextActorIndex(i));
  ShardFieldSceneSetupEnd();
}

// The end is reported once the action script has ended and no instance is
// live; the particles' primitives are given back after the report.
void Spell0165EndWatchTask(TaskNode*) {
  if (StandardEndWatchFor(W().done)) ParticlePoolRestoreModels();
}

constexpr int32_t kSoundItems[] = {3, 4, -1};

int Spell0165Start(EffectHandle handle) { return ShardFieldStart(handle); }

}  // namespace

// Hands this effect's parts to the shared shard-field code by address, so they have to be static
// objects. Package B is passed on here because ThisEffect names package A alone.
constinit const ShardFieldMember ShardFieldThis = {
    .packageA = &PackageA,
    .packageB = &PackageB,
    .soundItems = kSoundItems,
    .sceneSetup = &Spell0165SceneSetup,
    .endWatchTask = &Spell0165EndWatchTask,
    .actionScript = ActionScript.First(),
    .cameraScript = CameraScript.First(),
};
constinit EffectDescription ThisEffect = {&PackageA, Programs.entry, &ShardFieldOnLoaded, kPppWorkSize};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &Spell0165Start, .end = &StandardEndUnbind, .draw = &StartupWait},
                                      &InfoBlock));
