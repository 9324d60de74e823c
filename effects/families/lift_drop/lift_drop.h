// The lift-and-drop twins (effects 0304 and 0568): one choreography on two
// scripts run side by side, a main script with the effect's natives and a
// camera script. The particle programs are split over three program sets of
// package A, each with its own manager and binding table; package B holds
// the sounds and the cue. In effect 0304 the first target is drawn through a
// matrix of the effect's own and the caster stands at its spot, so that both
// are lifted, shaken and dropped together; effect 0568 plays the same
// choreography on the caster alone, from effect 0304's frame 243 on.
//
// This family holds the frame (start, on-loaded set-up, camera base, the
// timeline and end-watch tasks), the work record, the instance routines of
// the three managers, and the natives both main scripts run: the scene
// distances, the rings and their bob, the caster's flare, the debris (two
// particle callback tables and two particle bursts) and the landing; and the
// camera script from effect 0304's frame 165 on, which both members play.
//
// Matrices: the set-up attaches the caster's matrix (and in 0304 the first
// target's); the end of the timeline gives both back, so that the host
// holds no pointer into the effect once it has ended.
#pragma once

#include <stdint.h>

#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "frame/ppp_table.h"
#include "frame/ppp_particle.h"
#include "frame/types.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/command_list.h"
#include "fxlib/curves.h"
#include "fxlib/effect.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_records.h"
#include "fxlib/ppp_update.h"
#include "fxlib/screen_zoom.h"
#include "fxlib/script.h"
#include "fxlib/script_writer.h"
#include "fxlib/standard_frame.h"
#include "fxlib/task_pool.h"

constexpr int kLiftDropRecords = 8;
constexpr int kLiftDropDebrisSlotsA = 48;
constexpr int kLiftDropDebrisSlotsB = 31;
constexpr int kLiftDropDebrisFirstA = 22;  // particle numbers 22 to 47
constexpr int kLiftDropDebrisFirstB = 4;   // particle numbers 4 to 30
constexpr int kLiftDropDebrisStatesA = kLiftDropDebrisSlotsA - kLiftDropDebrisFirstA;
constexpr int kLiftDropDebrisStatesB = kLiftDropDebrisSlotsB - kLiftDropDebrisFirstB;
constexpr int32_t kLiftDropCaster = 0xffff;  // the caster as a script position
constexpr int32_t kLiftDropTarget = 0;

struct LiftDropDebrisState {
  Vec4 offset;
  Vec4 velocity;
  int16_t angleSteps[3];
  int32_t started;
};
static_assert(sizeof(LiftDropDebrisState) == 44);

struct LiftDropWorkArea {
  PppInstance instances[kLiftDropRecords];
  PppNumberedCallback callbacksA[kLiftDropDebrisSlotsA];
  PppNumberedCallback callbacksB[kLiftDropDebrisSlotsB];
  LiftDropDebrisState debrisA[kLiftDropDebrisStatesA];
  LiftDropDebrisState debrisB[kLiftDropDebrisStatesB];
  Mat4 targetMatrix;    // effect 0304 only
  Mat4 casterMatrix;
  Vec4 targetAngles;    // effect 0304 only
  Vec4 targetPosition;  // effect 0304 only
  Vec4 casterAngles;
  Vec4 casterPosition;  // the caster matrix's translation every frame
  Vec4 base;            // w 1
  Vec4 front;           // base + (0, 0, -5) turned by the facing
  ValueFadeRecord scalarA, scalarB;
  ScreenShakeRecord shakeA, shakeB;
  ColorFadeRecord dim;
  ScreenZoom zoom;
  SoundCueList sounds;
  float facing;
  float bobCounter;
  float riseSpeed;
  int32_t done;         // 1 once the main script has ended
};

// A member's row.
struct LiftDropMember {
  void* soundPackage;    // package B (package A is the effect's own)
  PppEntry* tables[3];   // the binding tables of program sets 0, 1 and 2
  const ScriptWord* mainScript;
  const ScriptWord* cameraScript;
  void (*sceneSetup)();
  uint8_t holdsTarget;  // 1: the first target is drawn through the target matrix
};
extern const LiftDropMember LiftDropThis;

extern LiftDropWorkArea* LiftDropArea;
// The family's helpers with plain names stand in its namespace; the family
// and its members read them through `using namespace lift_drop`.
namespace lift_drop {
extern PppManager Manager2, Manager3;
extern ScriptContext MainContext, CameraContext;
extern CommandListState TargetState, CasterState;
extern TaskNode* ZoomTask;

inline LiftDropWorkArea& W() { return *LiftDropArea; }
inline PppInstance* Record(int k) { return &LiftDropArea->instances[k]; }
inline PppManager* Manager1() { return &EffectPppManager; }
}  // namespace lift_drop

// ---------------------------------------------------------------------------
// Frame.

// The start of both members: the standard start with package A handed
// over, package B prepared, registered and prepared again, and the sound
// banks of items 6.k into slot k for the slots listed (-1 ends the list).
void LiftDropStart(EffectHandle handle, const int32_t (&banks)[2]);
void LiftDropOnLoaded();
void LiftDropCameraBase();
void LiftDropTimelineTask(TaskNode* node);
void LiftDropEndWatchTask(TaskNode*);

// Set-up steps shared by both members: the facing, the front point, the
// caster's effect flag and its hiding, done and the lists marked ended.
void LiftDropSetupFinish();

// ---------------------------------------------------------------------------
// Shared steps.

namespace lift_drop {
// The matrix of the actor at `position` from its scales, turned by
// `angles`, with `at` as its translation row.
void BuildMatrix(int position, Mat4* m, const Vec4& angles, const Vec4& at);
// `offset` turned about y by the facing and added to `base`, w 1.
Vec4 FacingOffset(const Vec4& base, const Vec4& offset);
// Program `program` of a manager started on record k, placed at `at`
// (w 1) and turned by the facing.
PppInstance* StartIn(PppManager* manager, int k, float scale, int32_t program, int32_t delay, const Vec4& at);
// The members' screen shakes: random on both axes, the curves' last control
// values 0 (ScreenShakeStartCurve).
void ShakeStart(ScreenShakeRecord* r, const float (&x)[2], const float (&y)[2], float step, int32_t delay,
                 int32_t frames);
}  // namespace lift_drop

// The sound cue record of record 1 bound to the cue list.
void LiftDropSounds(PppInstance* p, const SoundCueItem* items);

// ---------------------------------------------------------------------------
// Natives both main scripts run.

int LiftDropSceneDistance(ScriptContext*);
// Records 3 and 5 (managers 2 and 3) above the front point; the bob counter
// reset; in effect 0304 the target raised by 1.5.
int LiftDropRingsStart(ScriptContext*);
// The bob: the rings, the caster (47 above the base in effect 0304) and the
// first target follow the bob curve.
int LiftDropBobStep(ScriptContext*);
int LiftDropCasterFlare(ScriptContext*);
int LiftDropDebrisStart(ScriptContext*);
// The landing: record 7, the heights reset, the fades, the last shake and
// the closing zoom.
int LiftDropLanding(ScriptContext*);

void LiftDropDebrisA(PppNumberedParticle* p);
void LiftDropDebrisB(PppNumberedParticle* p);
void LiftDropDebrisMotion(LiftDropDebrisState* state, float* position, int32_t* angles);
void LiftDropCasterBurst();
void LiftDropRisingDust();

// ---------------------------------------------------------------------------
// The camera script from effect 0304's frame 165 on, played by both members
// (used inside a SCRIPT(...) list): `b` the sound package, `wait` the wait
// of its first row (78 in 0304, 108 in 0568), `eyeFrame495` the eye keys of the
// row of frame 495, and after them the items the row of frame 243 starts
// with (effect 0304 switches the target's attachment off).
extern const float LiftDropCameraEyeFrame165[6], LiftDropCameraTargetFrame165[3];
extern const float LiftDropCameraEyeFrame243[9], LiftDropCameraTargetFrame243[9], LiftDropCameraRollFrame243[3];
extern const float LiftDropCameraEyeFrame323[6], LiftDropCameraTargetFrame323[3], LiftDropCameraRollZero[1];
extern const float LiftDropCameraTargetFrame393[6];
extern const float LiftDropCameraOrbitFrame430[9], LiftDropCameraTargetFrame430[9], LiftDropCameraRollFrame430[3];
extern const float LiftDropCameraEyeFrame495[9], LiftDropCameraTargetFrame495[9];
extern const float LiftDropCameraEyeFrame544[3], LiftDropCameraTargetFrame544[3];
extern const float LiftDropCameraEyeFrame578[6], LiftDropCameraTargetFrame578[6];
extern const float LiftDropCameraEyeFrame660[6], LiftDropCameraTargetFrame660[6];
extern const float LiftDropCameraFov[1];

constexpr uint32_t kLiftDropVoice = script::Halves(64, 256);

#define LIFT_DROP_CAMERA_FROM_FRAME_165(b, wait, eyeFrame495, ...)                                                  \
  /* 165 */                                                                                                         \
  script::CameraPath(0, LiftDropCameraEyeFrame165, 2, 40),                                                          \
      script::CameraPath(1, LiftDropCameraTargetFrame165, 1, 1),                                                    \
      script::Wait(wait),                                                                                           \
      /* 243 */                                                                                                     \
      __VA_OPT__(__VA_ARGS__, ) script::CameraPath(0, LiftDropCameraEyeFrame243, 3, 35),                            \
      script::CameraPath(1, LiftDropCameraTargetFrame243, 3, 35),                                                   \
      script::CameraRollCurve(LiftDropCameraRollFrame243, 3, 35), script::Wait(80),                                 \
      /* 323 */                                                                                                     \
      script::SoundPlay(6, b, kLiftDropVoice), script::CameraPath(0, LiftDropCameraEyeFrame323, 2, 55),             \
      script::CameraPath(1, LiftDropCameraTargetFrame323, 1, 1),                                                    \
      script::CameraRollCurve(LiftDropCameraRollZero, 1, 1),                                                        \
      script::Wait(70),                                                                                             \
      /* 393 */                                                                                                     \
      script::CameraPath(1, LiftDropCameraTargetFrame393, 2, 30), script::Wait(37),                                 \
      /* 430 */                                                                                                     \
      script::CameraOrbit(0, LiftDropCameraOrbitFrame430, 3, 30),                                                   \
      script::CameraPath(1, LiftDropCameraTargetFrame430, 3, 30),                                                   \
      script::CameraRollCurve(LiftDropCameraRollFrame430, 3, 30), script::Wait(65),                                 \
      /* 495 */                                                                                                     \
      script::CameraPath(0, eyeFrame495, 3, 10), script::CameraPath(1, LiftDropCameraTargetFrame495, 3, 10),        \
      script::CameraRollCurve(LiftDropCameraRollZero, 1, 1), script::Wait(49),                                      \
      /* 544 */                                                                                                     \
      script::CameraPath(0, LiftDropCameraEyeFrame544, 1, 1),                                                       \
      script::CameraPath(1, LiftDropCameraTargetFrame544, 1, 1),                                                    \
      script::Wait(34),                                                                                             \
      /* 578 */                                                                                                     \
      script::CameraPath(0, LiftDropCameraEyeFrame578, 2, 30),                                                      \
      script::CameraPath(1, LiftDropCameraTargetFrame578, 2, 30),                                                   \
      script::Wait(82),                                                                                             \
      /* 660 */                                                                                                     \
      script::CameraPath(0, LiftDropCameraEyeFrame660, 2, 30),                                                      \
      script::CameraPath(1, LiftDropCameraTargetFrame660, 2, 30),                                                   \
      script::End()

// ---------------------------------------------------------------------------
// The packages and binding tables of a member (expanded in its anonymous
// namespace): package A (`Package`) with program sets 0 to 2 bound to
// `Programs`, `Programs2` and `Programs3` (39, 27 and 35 entries), and
// package B (`SoundPackage`) with `sounds` sounds and the cue.
#define LIFT_DROP_TABLE_HEAD                                                                                     \
  ppp::pppKeGrvTgt, ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeHmgEff,   \
      ppp::pppKeGrvEff, ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint,          \
      ppp::pppKeOfsPt, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppNeiLightEikyo, ppp::pppVertexAttend, \
      ppp::pppKeMvYpEff, ppp::pppNeiPointLight, ppp::pppKeDrct, ppp::pppRandFloat, ppp::pppRandFV
#define LIFT_DROP_TABLE_RANDOM                                                                                 \
  ppp::pppRandUpFV, ppp::pppRandDownFV, ppp::pppRandIV, ppp::pppRandUpIV, ppp::pppRandDownIV, ppp::pppRandHCV, \
      ppp::pppRandUpHCV, ppp::pppRandDownHCV
#define LIFT_DROP_TABLE_TAIL ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape

#define LIFT_DROP_PACKAGES(sounds)                                                                               \
  constexpr auto kPrograms1 =                                                                                    \
      MakePppTable(LIFT_DROP_TABLE_HEAD, LIFT_DROP_TABLE_RANDOM, ppp::pppSRandFV, ppp::pppSRandDownHCV,          \
                   ppp::pppSRandUpFV, ppp::pppSRandHCV, LIFT_DROP_TABLE_TAIL);                                   \
  constexpr auto kPrograms2 = MakePppTable(LIFT_DROP_TABLE_HEAD, LIFT_DROP_TABLE_TAIL);                          \
  constexpr auto kPrograms3 = MakePppTable(LIFT_DROP_TABLE_HEAD, LIFT_DROP_TABLE_RANDOM, LIFT_DROP_TABLE_TAIL);  \
  static_assert(FullPppTableSize(kPrograms1) == 39 && FullPppTableSize(kPrograms2) == 27 &&                      \
                FullPppTableSize(kPrograms3) == 35);                                                             \
  constinit auto Programs = FULL_PPP_TABLE(kPrograms1);                                                          \
  constinit auto Programs2 = FULL_PPP_TABLE(kPrograms2);                                                         \
  constinit auto Programs3 = FULL_PPP_TABLE(kPrograms3);                                                         \
  constexpr uint16_t kLifetimes1[] = {260, 200, 150};                                                            \
  constexpr uint16_t kLifetimes2[] = {220, 30, 30};                                                              \
  constexpr uint16_t kLifetimes3[] = {220, 60, 80, 30};                                                          \
  constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms1, 3, kLifetimes1),                        \
                                         program_set::PlanOf(kPrograms2, 3, kLifetimes2),                        \
                                         program_set::PlanOf(kPrograms3, 4, kLifetimes3)};                       \
  constexpr PackageComposition kItems = program_set::WithProgramSets(PackageCounts({{2, 1}, {3, 1}}), kSets, 3); \
  constinit ResourcePackageImage<PackageSize(kItems)> Package =                                                  \
      program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 3);                                          \
  constexpr PackageComposition kSoundItems = PackageCounts({{6, sounds}, {9, 1}});                               \
  RESOURCE_PACKAGE(SoundPackage, kSoundItems)

// The member's effect record and overlay table with its start and end
// routines.
#define LIFT_DROP_EFFECT(number, start_routine, end_routine)                                       \
  constexpr InfoBlockDesc kLiftDropInfo = InfoBlockOf(number);                                     \
  EFFECT_INFO_BLOCK(InfoBlock, kLiftDropInfo);                                                     \
  constinit EffectDescription ThisEffect = {&Package, Programs.entry, &LiftDropOnLoaded, 0x50000}; \
  EFFECT_OVERLAY_TABLE(MakeOverlayTable(                                                           \
      OverlayGroup::G1, {.start = (start_routine), .end = (end_routine), .draw = &StartupWait}, &InfoBlock))
