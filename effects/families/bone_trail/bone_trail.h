// The bone-trail effects: the caster drawn through a matrix of the effect's
// own gliding, rising and spinning down onto the first target with four
// sprite trails at its bones, the first target drawn through a second matrix
// and knocked back at the strike. Two scripts (a main script with the
// natives below and a camera and sound script) drive it; the members supply
// their scripts, packages and camera keys.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/command_list.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_records.h"
#include "fxlib/screen_zoom.h"
#include "fxlib/script.h"
#include "fxlib/sprite_records.h"
#include "fxlib/task_pool.h"

constexpr int kBoneTrails = 4;
constexpr int kBoneTrailPoints = 128;
constexpr int kBoneTrailPrograms = 8;

struct BoneTrailRecord {
  SpriteAnimState sprite;
  Vec4 points[kBoneTrailPoints];
  uint8_t headColor[4];
  uint8_t tailColor[4];
  float startScale;
  float endScale;
  float spacing;
  int32_t writeIndex;
  int32_t length;
  uint8_t pointFlags[kBoneTrailPoints];
};
static_assert(__builtin_offsetof(BoneTrailRecord, points) == 12);
static_assert(__builtin_offsetof(BoneTrailRecord, headColor) == 12 + 16 * kBoneTrailPoints);
static_assert(__builtin_offsetof(BoneTrailRecord, pointFlags) == 12 + 16 * kBoneTrailPoints + 28);

struct BoneTrailAmbientFade {
  int32_t current[4];
  int32_t start[4];
  int32_t end[4];
  int32_t total;
  int32_t counter;
};
static_assert(sizeof(BoneTrailAmbientFade) == 56);

struct BoneTrailWorkArea {
  PppInstance instances[kBoneTrailPrograms];  // record k only for program k
  Mat4 targetMatrix;
  Mat4 casterMatrix;
  // A point beside the caster and its scale, chosen again every 40 frames of
  // the spin-up by members that draw with them (BoneTrailMemberData::sparePoint):
  // scale block (s, s, s, 1), point block (x, y, z, 20); the three vec4
  // after each stay 0.
  Mat4 scaleBlock;
  Mat4 pointBlock;
  Vec4 targetRotation;
  Vec4 targetPosition;
  Vec4 casterRotation;
  Vec4 casterPosition;
  Vec4 targetBase;
  Vec4 step;       // glide steps in x and z; y: spin angle, rise speed or spin speed
  Vec4 pathPoint;  // x, z glide base; y, w program 5 drift (y also a deceleration)
  RgbaFadeTaskRecord flashes[2];
  ValueFadeRecord scalarFades[2];
  ScreenShakeRecord shake;
  ColorFadeRecord colorFade;
  ScreenZoom zoom;
  BoneTrailAmbientFade ambient;
  BoneTrailRecord trails[kBoneTrails];
  TaskNode* trailTask;
  TaskNode* drawTask;
  float facing;
  int32_t spareCountdown;  // frames until the spare point is chosen again
  Vec4 spareChoice;        // its x and z offsets from the caster and its random fraction u
  int32_t drawCounter;
  int32_t trailHold;  // 1 keeps the trail heads' alpha, 0 lets it fade
  int32_t done;
};

// Camera keys both members' camera scripts read (in the first target's
// frame): the opening pose, the spin-down, the strike and the last move. The
// spin-down's orbit and the last move's orbit and target are refreshed from
// their stored values on every play before a scene changes them.
extern float BoneTrailEyeStart[3];
extern float BoneTrailTargetStart[3];
extern float BoneTrailFovBase[1];
extern float BoneTrailFovFinal[1];
extern float BoneTrailRollZero[1];
extern float BoneTrailRollFinal[1];
extern float BoneTrailSpinOrbit[9];
extern float BoneTrailSpinTarget[9];
extern float BoneTrailSpinRoll[3];
extern float BoneTrailStrikeOrbit[6];
extern float BoneTrailStrikeTarget[6];
extern float BoneTrailFinalOrbit[9];
extern float BoneTrailFinalTarget[3];

// What a member hands the family.
struct BoneTrailMemberData {
  void* programPackage;  // A: the program set
  void* cuePackage;      // B: sounds and cues
  const ScriptWord* mainScript;
  const ScriptWord* cameraScript;
  TaskRoutine timelineTask;
  TaskRoutine drawTask;  // started by BoneTrailSpinStart; null: the family's counter-only task
  bool sparePoint;       // the spin-up moves the spare point (a member's draw reads it)
};

// The member's own data (its packages, scripts and camera keys).
extern const BoneTrailMemberData BoneTrailMember;
extern BoneTrailWorkArea* Work;
extern ScriptContext MainScript;
extern ScriptContext CameraScript;
extern CommandListState CasterCommands;
extern CommandListState TargetCommands;
extern SpriteDrawParams TrailDrawRecord;

// The start: the standard start's first step for a play again, package A
// prepared, its first `load_count` items loaded and all registered, package
// B prepared and the sound banks of its items 6.0 to 6.(`sound_banks` - 1)
// loaded into slots 0 on (BoneTrailStart: 4 items, two banks).
int BoneTrailStartLoading(EffectHandle handle, int32_t load_count, int32_t sound_banks);
int BoneTrailStart(EffectHandle handle);
void BoneTrailOnLoaded(const BoneTrailMemberData& data);
// On-loaded steps 1 and 2: package B prepared again, the program set, the
// buffers and the work record, the particle manager set up.
void BoneTrailOnLoadedBegin(const BoneTrailMemberData& data);
// The keys of this play: the stored ones (Refresh), changed for the scenes
// that need it (Adjust, which refreshes first).
void BoneTrailSceneKeysRefresh();
void BoneTrailSceneKeysAdjust();
void BoneTrailSceneSetup();
// The camera tracks reset, track 0 based at the first target's place.
void BoneTrailCameraReset();
void BoneTrailTimelineTask(TaskNode* node);
void BoneTrailEndWatchTask(TaskNode* node);
// The clean-up at the main script's end: the caster restored and given its
// own matrix back, the trails' sprites given back; `with_target` also
// notifies the host and gives the first target its matrix back.
void BoneTrailScriptEndCleanup(bool with_target);
void BoneTrailAmbientFadeStep(BoneTrailAmbientFade* fade);
// Scene set-up steps the members share: the caster marked and hidden; the
// ambient colour dark, no trail or draw task, not done.
void BoneTrailCasterHide();
void BoneTrailSceneStateReset();
// Clean-up steps the members share: the caster unlocked, reset and faded in;
// the trails' cached sprites given back.
void BoneTrailCasterRestore();
void BoneTrailsRelease();
// The trail draw record cleared for a frame, drawing into the draw buffer.
void BoneTrailDrawRecordReset();
// One frame of both scripts, after the trail draw record's reset: 0 while
// the main script runs, 1 once it has ended.
int BoneTrailScriptsRun();

// The caster matrix every routine shares, rebuilt from the caster's scales
// and rotation.
void BoneTrailRebuildCasterMatrix();
void BoneTrailsReset(float spacing);
void BoneTrailTaskEnsure();
void BoneTrailInstanceRelease(int k);
// The caster faded to `alpha` over `frames`, as a character or through its
// actor (BattleUsesCharacterForm).
void BoneTrailCasterFade(float alpha, int32_t frames);

// Bone trails.
void BoneTrailsTask(TaskNode* node);
void BoneTrailRibbonDraw(BoneTrailRecord* r, const Mat4* basis, const Vec4* bone);

// Script natives and hooks.
int BoneTrailHostSwitchOff(ScriptContext*);
int BoneTrailOpeningFlash(ScriptContext*);
int BoneTrailAmbientFadeSetup(ScriptContext*);
int BoneTrailApproachStart(ScriptContext*);
int BoneTrailApproachStep(ScriptContext*);
int BoneTrailTargetBurstStart(ScriptContext*);
int BoneTrailRiseStart(ScriptContext*);
int BoneTrailRiseStep(ScriptContext*);
int BoneTrailRiseSlowStep(ScriptContext*);
int BoneTrailTrailsFade(ScriptContext*);
int BoneTrailBurstsShrink(ScriptContext*);
int BoneTrailHoverStart(ScriptContext*);
int BoneTrailCasterFadeIn(ScriptContext*);
int BoneTrailDescendStep(ScriptContext*);
int BoneTrailSpinStart(ScriptContext*);
int BoneTrailSpinStep(ScriptContext*);
int BoneTrailFadeBackStart(ScriptContext*);
int BoneTrailScreenRestore(ScriptContext*);
int BoneTrailStrikeAndPush(ScriptContext*);
// The strike without the first target's push: distances and the descent's
// programs released (Begin); the caster back on the base, the strike's
// programs, the scalar fade, the shake and host flag 4 (Finish).
void BoneTrailStrikeBegin();
void BoneTrailStrikeFinish();
// The screen fade back: the ambient colour to the saved one and the colour
// factors in over 20 frames, host flag 4 cleared.
void BoneTrailAmbientFadeBack();
// The draw task stopped.
void BoneTrailDrawTaskFree();
// A white flash started as a phase-0 fade task.
void BoneTrailFlashStart(RgbaFadeTaskRecord* f, uint8_t from_alpha, uint8_t to_alpha, int32_t delay,
                         int32_t frames);

// The command lists of both members (motion ids of the caster and target).
extern const CommandItem BoneTrailTargetOpeningList[];
extern const CommandItem BoneTrailCasterFlyList[];
extern const CommandItem BoneTrailCasterRiseList[];
extern const CommandItem BoneTrailCasterStrikeList[];
extern const CommandItem BoneTrailTargetHitList[];
