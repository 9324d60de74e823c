// Effect 0612: the shorter form of the breaking model. The caster turns,
// carries a model of 18 parts, throws it at the impact point and shatters
// it over the targets, and each target is hit once. A main and a camera
// script of 298 frames drive it.
#include "effects/families/breaking_model/breaking_model.h"
#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "fxlib/command_list.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/script_writer.h"

namespace {

// ---------------------------------------------------------------------------
// Resources: the main package (the program set, nine items each of kinds 2
// and 3) and the cue package (one sound and a cue item).

constexpr int kPrograms = 10;
constexpr auto kTable = MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                                     ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppAngle,
                                     ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ, ppp::pppDrawMatrix,
                                     ppp::pppDrawMdl);
// The impact (5) and the shatter glow (8) run until the
// effect releases them.
constexpr uint16_t N = program_set::kNeverEnds;
constexpr uint16_t kLifetimes[kPrograms] = {60, 60, N, 30, 60, N, 60, 30, N, 40};
constinit auto Programs = FULL_PPP_TABLE(kTable);
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kTable, kPrograms, kLifetimes)};
constexpr PackageComposition kMainItems = program_set::WithProgramSets(PackageCounts({{2, 9}, {3, 9}}), kSets, 1);
constinit ResourcePackageImage<PackageSize(kMainItems)> MainPackage =
    program_set::BuildPackage<PackageSize(kMainItems)>(kMainItems, kSets, 1);

constexpr PackageComposition kCueItems = PackageCounts({{6, 1}, {9, 1}});
RESOURCE_PACKAGE(CuePackage, kCueItems);

constexpr InfoBlockDesc kInfo{.number = {'0', '6', '1', '2'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

Spell0563WorkArea& W() { return *WorkArea; }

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

// The runtime's shake over 101 frames (t 0, step 1/101, no delay, no flags,
// no end routine), appended in phase 1.
TaskNode* Spell0612ShakeStart(ScreenShakeRecord* record) { return ScreenShakeStart(record, 0.00990099f, 101); }

int Spell0612TurnStart(ScriptContext*) {
  BreakingCasterTurn();
  ScreenShakeRecord* shake = &W().shakes[0];
  Spell0612ShakeStart(shake);
  const float weights[3] = {1.5f, 0.0f, 1.0f};
  for (int k = 0; k < 3; ++k) shake->x[k] = shake->y[k] = weights[k];
  shake->flags = kShakeRandomX | kShakeRandomY;
  shake->delay = 40;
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
       Native(&Spell0563ModelStart), Wait(90), Wait(30), Wait(38),
       // 198
       Native(&Spell0563ModelStop), Native(&Spell0563TargetHitsStart), SetHook(&Spell0563SettleDustStep), Wait(60),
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
       Native(&Spell0563CameraAim2), CameraPath(0, BreakingEyeFollow, 2, 25), CameraPath(1, BreakingTargetFollow, 2, 25),
       Wait(25), Wait(38),
       // 198
       Native(&Spell0563CameraAim3), CameraPath(0, BreakingEyeEnd, 1, 1), CameraPath(1, BreakingTargetEnd, 1, 1),
       CameraSetFov(BreakingFov554), CameraSetRoll(BreakingRollZero), Wait(100),
       // 298
       End());

}  // namespace

constinit const BreakingModelForm kBreakingModelForm = {&MainPackage, &CuePackage, Timeline.First(), Camera.First(), 1,
                                                        1};
BREAKING_MODEL_MEMBER(&MainPackage, InfoBlock, Programs.entry);
