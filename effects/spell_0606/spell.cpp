// Effect 0606: the short shard burst. The targets are tinted and frozen at
// once, the caster plays one motion, a small program starts at its bone, the
// shard field bursts out of the targets with a white flash and the hit lands
// on all of them 12 frames later, while the camera makes two moves. 179
// frames of an action and a camera script on the shard-field skeleton.
#include "effects/families/shard_field/shard_field.h"
#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "fxlib/battle_context.h"
#include "fxlib/command_list.h"
#include "fxlib/effect.h"
#include "fxlib/fades.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/script_writer.h"
#include "fxlib/standard_frame.h"

namespace {

// Package A: textures, models with the shard mesh (kind 4 item 0) and the
// shard shapes (items 1 to 5), and the program set; package B: two sounds
// and a cue item.
constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                                        ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove);
constexpr int kProgramCount = 7;
constexpr uint16_t kLifetimes[kProgramCount] = {30, 30, 30, 30, 30, 30, 45};
constinit auto Programs = FULL_PPP_TABLE(kPrograms);
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms, kProgramCount, kLifetimes)};
constexpr PackageComposition kItemsA = program_set::WithProgramSets(PackageCounts({{2, 15}, {3, 15}, {4, 6}}), kSets, 1);
constinit ResourcePackageImage<PackageSize(kItemsA)> PackageA =
    program_set::BuildPackage<PackageSize(kItemsA)>(kItemsA, kSets, 1);
constexpr PackageComposition kItemsB = PackageCounts({{6, 2}, {9, 1}});
RESOURCE_PACKAGE(PackageB, kItemsB);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '0', '6'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

ShardFieldWorkArea& W() { return *ShardFieldWork; }

constexpr CommandItem kCasterList[] = {{-3, 0}, {181, -4}};
constexpr uint32_t kSoundLevel = script::Halves(64, 256);
constexpr int32_t kCaster = 0xffff;
constexpr int32_t kNearScene = 0x1590000;

// Camera keys in camera track 0's frame (the caster's place and facing).
constinit float StartEye[3] = {-6.5124f, -14.0f, -3.0f};
constinit float StartTarget[3] = {0.0f, -17.0f, 0.0f};
constinit float StartFov[1] = {1024.0f};
constinit float Eye0[3] = {0.0099f, 1.8796f, 11.2026f};
constinit float Target0[3] = {1.5427f, -17.0f, 6.4559f};
constinit float Eye20[6] = {0.0099f, 1.8796f, 11.2026f, -0.0625f, 1.3969f, 14.2476f};
constinit float Target20[6] = {1.5427f, -17.0f, 6.4559f, 2.5927f, -16.0f, 0.4559f};
constinit float Fov79[2] = {1024.0f, 604.0f};
constinit float Roll79[2] = {0.0f, -0.3752f};
// The second keys are D and E, written by Spell0606CameraKeyD.
constinit float Eye79[6] = {16.599f, -15.1101f, 2.9162f, 0.0f, 0.0f, 0.0f};
constinit float Target79[6] = {2.5927f, -16.0f, 0.4559f, 0.0f, 0.0f, 0.0f};

PppInstance* Spell0606PoolInstanceCreate(PppInstance* p, float scale) { return PppInstanceCreateImmediate(p, scale, 6); }

int Spell0606DimScene(ScriptContext*) {
  Host::SceneSetDistance(0, 0x10000);
  Host::SceneSetDistance(1, 0x20000);
  ColorFadeStart(&W().dim, 20, 1.0f, 0.5f, 0);
  return 0;
}

int Spell0606TintTargets(ScriptContext*) {
  ShardFieldTargetsColor(0.7f, 0.7f, 1.4f, 1);
  return 0;
}

int Spell0606StopTargets(ScriptContext*) {
  ShardFieldTargetsSpeed(0);
  return 0;
}

int Spell0606StartProgram6(ScriptContext*) {
  ShardFieldProgram6Place(Spell0606PoolInstanceCreate(&W().instances[6], 0.015f));
  return 0;
}

int Spell0606StartShardBurst(ScriptContext*) {
  ShardFieldBurstStart();
  return 0;
}

int Spell0606CameraKeyD(ScriptContext*) {
  ShardFieldFinalKeys(&Eye79[3], &Target79[3], Host::BattleGetSceneId() == kNearScene ? 121.0f : 151.0f);
  return 0;
}

using namespace script;

SCRIPT(ActionScript,
       // 0
       Native(&Spell0606DimScene), Native(&Spell0606TintTargets), Native(&Spell0606StopTargets),
       CommandListActor(kCaster, &GlobalCommandList, kCasterList), Wait(70),
       // 70
       Native(&Spell0606StartProgram6), Wait(7),
       // 77
       Native(&Spell0606StartShardBurst), Wait(12),
       // 89
       Native(&ShardFieldTargetMotionsReset), Native(&ShardFieldTargetsColorReset), Wait(90),
       // 179
       Native(&ShardFieldShardsRelease), End());

SCRIPT(CameraScript,
       // 0
       CameraSetEye(StartEye), CameraSetTarget(StartTarget), CameraSetFov(StartFov), CameraSelect(0),
       Cue(0, &PackageB, 1), SoundPlay(0, &PackageB, kSoundLevel), CameraOrbit(0, Eye0, 1, 1),
       CameraPath(1, Target0, 1, 1), Wait(20),
       // 20
       CameraOrbit(0, Eye20, 2, 60), CameraPath(1, Target20, 2, 60), Wait(59),
       // 79
       SoundPlay(1, &PackageB, kSoundLevel), Native(&Spell0606CameraKeyD), CameraFovCurve(Fov79, 2, 33),
       CameraRollCurve(Roll79, 2, 33), CameraPath(0, Eye79, 2, 33), CameraPath(1, Target79, 2, 33), Wait(100),
       // 179
       End());

void Spell0606SceneSetup() {
  ShardFieldSceneSetupCommon(Host::BattleGetSceneId());
  ShardFieldSceneSetupEnd();
}

// The end is reported once the action script has ended and no instance is
// live, after the particles' primitives are given back.
void Spell0606EndWatchTask(TaskNode*) {
  if (PppUpdateAll() == 1 && W().done == 1) {
    ParticlePoolRestoreModels();
    Host::EffectReportFinished(CurrentEffectHandle);
  }
}

constexpr int32_t kSoundItems[] = {1, -1};

int Spell0606Start(EffectHandle handle) { return ShardFieldStart(handle); }

}  // namespace

constinit const ShardFieldMember ShardFieldThis = {
    .packageA = &PackageA,
    .packageB = &PackageB,
    .soundItems = kSoundItems,
    .sceneSetup = &Spell0606SceneSetup,
    .endWatchTask = &Spell0606EndWatchTask,
    .actionScript = ActionScript.First(),
    .cameraScript = CameraScript.First(),
};
constinit EffectDescription ThisEffect = {&PackageA, Programs.entry, &ShardFieldOnLoaded, kPppWorkSize};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &Spell0606Start, .end = &StandardEndWithSound, .draw = &StartupWait},
                                      &InfoBlock));
