// Effect 0612: the shorter form of the breaking model. The caster turns,
// carries a model of 18 parts, throws it at the impact point and shatters
// it over the targets, and each target is hit once. A main and a camera
// script of 298 frames drive it.
#include "effects/families/breaking_model/breaking_model.h"
#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "fxlib/command_list.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/script_writer.h"

namespace {

// ---------------------------------------------------------------------------
// Resources: the main package of the family's members and the cue package
// (one sound and a cue item).

BREAKING_MODEL_RESOURCES();

constexpr PackageComposition kCueItems = PackageCounts({{6, 1}, {9, 1}});
RESOURCE_PACKAGE(CuePackage, kCueItems);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '1', '2'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

BreakingWorkArea& W() { return *WorkArea; }

// ---------------------------------------------------------------------------
// Natives of this effect's own timeline.

int Spell0612OpeningDim(ScriptContext*) {
  BreakingOpeningDim(20);
  return 0;
}

int Spell0612ImpactStart(ScriptContext*) {
  PppInstance* p = PppInstanceCreate(&W().slots[5], 0.15f, 5, 0);
  p->translation = Vec4{W().placement.x, W().placement.y - 60.0f, W().placement.z, 1.0f};
  p->angles.y = W().facing;
  W().impact = p->translation;
  return 0;
}

int Spell0612TurnStart(ScriptContext*) {
  BreakingCasterTurn();
  ScreenShakeStartCurve(&W().shakes[0], {{1.5f, 0.0f, 1.0f}, {1.5f, 0.0f, 1.0f}, 0.00990099f, 101,
                                         kShakeRandomX | kShakeRandomY, 40});
  BreakingZoom(0, 40, 80);
  return 0;
}

// ---------------------------------------------------------------------------
// The opening camera keys, the caster's command list and the two scripts.

constinit float Eye0[] = {4.7672f, -4.0f, -22.2041f};
constinit float Target0[] = {-2.9404f, -10.6642f, -0.28f};
constinit float Roll0[1] = {-0.1831f};
constinit float Fov1024[1] = {1024.0f};

constexpr CommandItem kList[] = {{-3, 0}, {191, -4}};

constexpr uint32_t kSoundLevel = script::Halves(64, 256);
constexpr int32_t kCaster = 0xffff;

using namespace script;

SCRIPT(Timeline,
       // 0
       script::GroupSetVisibleExceptCaster(0), Native(&Spell0612OpeningDim),
       CommandListActor(kCaster, &GlobalCommandList, kList), Native(&Spell0612TurnStart), Wait(40),
       // 40
       Native(&BreakingModelStart), Wait(90), Wait(30), Wait(38),
       // 198
       Native(&BreakingModelStop), Native(&BreakingTargetHitsStart), SetHook(&BreakingSettleDustStep), Wait(60),
       // 258
       ClearHook(), Wait(40),
       // 298
       End());

SCRIPT(Camera,
       // 0
       CameraSetEye(Eye0), CameraSetTarget(Target0), CameraSetRoll(Roll0), CameraSetFov(Fov1024), CameraSelect(0),
       script::TargetsSetVisible(0), Cue(0, &CuePackage, 1), SoundPlay(0, &CuePackage, kSoundLevel),
       CameraPath(0, BreakingEyeClose, 4, 35), CameraPath(1, BreakingTargetClose, 4, 35), CameraSetFov(BreakingFov714),
       CameraRollCurve(BreakingRollClose, 7, 25), Wait(40), Wait(82),
       // 122
       Native(&Spell0612ImpactStart), script::TargetsSetVisible(1), CameraPath(0, BreakingEyeThrow, 1, 1),
       CameraPath(1, BreakingTargetThrow, 1, 1), CameraSetFov(BreakingFov484), Wait(8), Wait(5),
       // 135
       BREAKING_MODEL_CAMERA_CLOSE(),
       // 298
       End());

}  // namespace

constinit const BreakingModelForm kBreakingModelForm = {
    .mainPackage = &MainPackage,
    .cuePackage = &CuePackage,
    .mainScript = Timeline.First(),
    .cameraScript = Camera.First(),
    .regionInSetup = 1,
    .carryBones = 1,
};
BREAKING_MODEL_MEMBER(&MainPackage, InfoBlock, Programs.entry);
