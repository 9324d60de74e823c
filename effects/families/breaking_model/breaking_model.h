// The breaking model effects: the caster is staged facing the targets, a
// model of 18 parts (the meshes of the loaded model's part list from byte
// 0x220) is carried at its hand, thrown at the impact point and shattered,
// and every target is hit once by the last of three programs started on it.
// A main and a camera script drive it; both run in the caster's camera
// frame. A member writes its row (BreakingModelForm: packages, scripts, where
// the region box is set up, how many bones raise the carry dust) in its own
// folder and names the family's macro:
//   BREAKING_MODEL_MEMBER(&MainPackage, InfoBlock, Programs.entry);
#pragma once

#include <stdint.h>

#include "effects/families/scripted_stage/scripted_stage.h"
#include "frame/fmath.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "frame/types.h"
#include "fxlib/battle_context.h"
#include "fxlib/effect.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_records.h"
#include "fxlib/screen_zoom.h"
#include "fxlib/script.h"
#include "fxlib/standard_frame.h"
#include "fxlib/task_pool.h"

constexpr int kBreakingParts = 18;
constexpr uint32_t kBreakingPartList = 0x220;
// Every target the battle context holds (up to 32) gets three hit programs.
// Slots 10 to 33 serve the first eight targets, slots 34 and 35 belong to the
// bone programs, and the hits of the ninth target on go from slot 36 on.
constexpr int kBreakingSlots = 36 + 3 * (kMaxTargets - 8);
constexpr int kBreakingFirstHitSlot = 10;
constexpr int kBreakingBoneSlots[2] = {34, 35};

struct BreakingWorkArea {
  PppInstance slots[kBreakingSlots];
  Mat4 casterDraw;
  float casterRotation[4];  // x, y, z
  Vec4 casterPosition;      // copied into the draw matrix every frame
  Vec4 casterStart;
  Vec4 placement;
  Vec4 impact;
  Vec4 forward;
  Vec4 riseVelocity, riseAcceleration;
  Vec4 regionA, regionB;
  StageFlight flights[2];
  StageModelPart parts[kBreakingParts];
  Vec4 modelVelocity, modelAcceleration;
  Mat4 modelMatrix;
  Vec4 modelPosition;
  float modelAngles[4];
  float modelSpin[4];
  int32_t modelCountdown;
  int32_t modelState;  // 0 carried, 1 thrown, 2 apart
  RgbaFadeTaskRecord flashes[2];
  ValueFadeRecord valueFades[2];
  ScreenShakeRecord shakes[2];
  ColorFadeRecord colorFade;
  ScreenZoom zooms[2];
  StageBlockRecord partDraw;
  TaskNode* modelTask;
  float facing;
  int32_t timelineEnded;
};

struct BreakingModelForm {
  void* mainPackage;
  void* cuePackage;
  const ScriptWord* mainScript;
  const ScriptWord* cameraScript;
  uint8_t regionInSetup;  // 1: in the scene set-up; 0: at end-watch call 130
  uint8_t carryBones;     // carry dust from bones 146 and 163 (2) or 146 (1)
};

// The member's row (a member of the start alone names its packages and
// leaves the rest 0).
extern const BreakingModelForm kBreakingModelForm;

extern BreakingWorkArea* WorkArea;
extern ScriptContext MainScript;
extern ScriptContext CameraScript;

// The camera keys both members' camera scripts share: the close-up of the
// throw (a one-key eye and target, then two-key paths whose second target
// key the second aim sets) and the end view (its target key set by the third
// aim). The eye keys are this play's copy: in battle setting 0x24A0000 their
// z is lowered by 5.
extern float BreakingEyeThrow[3];
extern float BreakingTargetThrow[3];
extern float BreakingEyeFollow[6];
extern float BreakingTargetFollow[6];
extern float BreakingEyeEnd[3];
extern float BreakingTargetEnd[3];
extern float BreakingFov484[1];
extern float BreakingFov554[1];
extern float BreakingRollZero[1];
// The close view of the impact and its flash (frame 322 of the longer
// member, frame 0 of the shorter).
extern float BreakingEyeClose[12];
extern float BreakingTargetClose[12];
extern float BreakingFov714[1];
extern float BreakingRollClose[7];

// Start, set-up and the two frame tasks.
int BreakingEffectStart(EffectHandle handle);
void BreakingOnLoaded();
void BreakingRegionSetup();
void BreakingTimelineTask(TaskNode* node);
void BreakingEndWatchTask(TaskNode* node);

// The breaking model.
void BreakingPartCentres();
int BreakingModelStart(ScriptContext*);
int BreakingModelStop(ScriptContext*);

// Natives both members' scripts call.
int BreakingTargetHitsStart(ScriptContext*);
int BreakingSettleDustStep(ScriptContext*);
int BreakingAimFollow(ScriptContext*);
int BreakingAimEnd(ScriptContext*);
// The second key of a target path (or its one key) = (Q.x, y, Q.z), Q the
// placement point in camera track 0's frame.
void BreakingAimKey(float* key, float y);
// The opening: scene distances 0x10000 and 0x20000, the colour factors down
// from 1.0 to 0.5 over `frames`.
void BreakingOpeningDim(int32_t frames);
// The caster turned 30 degrees from its facing and moved to the forward
// point; returns the new angle.
float BreakingCasterTurn();
// The screen zoom of the work area's record `k` toward camera track 0.
void BreakingZoom(int k, int32_t delay, int32_t frames);

// The particle programs both members carry and their main package (the
// program set, nine items each of kinds 2 and 3). The flights (2), the
// impact (5) and the shatter glow (8) run until the effect releases them.
constexpr int kBreakingPrograms = 10;
constexpr auto kBreakingTable = MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                                             ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove,
                                             ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                             ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kBreakingLifetimes[kBreakingPrograms] = {
    60, 60, program_set::kNeverEnds, 30, 60, program_set::kNeverEnds, 60, 30, program_set::kNeverEnds, 40};
constexpr program_set::Plan kBreakingSets[] = {
    program_set::PlanOf(kBreakingTable, kBreakingPrograms, kBreakingLifetimes)};
constexpr PackageComposition kBreakingMainItems =
    program_set::WithProgramSets(PackageCounts({{2, 9}, {3, 9}}), kBreakingSets, 1);

// The camera's last three shots, from the follow after the throw to the end
// (93 frames of waits then 100), the same in both members' camera scripts.
#define BREAKING_MODEL_CAMERA_CLOSE()                                                                              \
  Native(&BreakingAimFollow), CameraPath(0, BreakingEyeFollow, 2, 25), CameraPath(1, BreakingTargetFollow, 2, 25), \
      Wait(25), Wait(38), Native(&BreakingAimEnd), CameraPath(0, BreakingEyeEnd, 1, 1),                            \
      CameraPath(1, BreakingTargetEnd, 1, 1), CameraSetFov(BreakingFov554), CameraSetRoll(BreakingRollZero), Wait(100)

// The member's binding table (Programs) and main package (MainPackage).
#define BREAKING_MODEL_RESOURCES()                                              \
  constinit auto Programs = FULL_PPP_TABLE(kBreakingTable);                     \
  constinit ResourcePackageImage<PackageSize(kBreakingMainItems)> MainPackage = \
      program_set::BuildPackage<PackageSize(kBreakingMainItems)>(kBreakingMainItems, kBreakingSets, 1)

// The member's overlay table and effect record.
#define BREAKING_MODEL_MEMBER(package, info, programs)                                           \
  constinit EffectDescription ThisEffect = {package, programs, &BreakingOnLoaded, kPppWorkSize}; \
  EFFECT_OVERLAY_TABLE(MakeOverlayTable(                                                         \
      OverlayGroup::G1, {.start = &BreakingEffectStart, .end = &StandardEnd, .draw = &StartupWait}, &(info)))
