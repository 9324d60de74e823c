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

struct Spell0168TrailRecord {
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
static_assert(__builtin_offsetof(Spell0168TrailRecord, points) == 12);
static_assert(__builtin_offsetof(Spell0168TrailRecord, headColor) == 12 + 16 * kBoneTrailPoints);
static_assert(__builtin_offsetof(Spell0168TrailRecord, pointFlags) == 12 + 16 * kBoneTrailPoints + 28);

struct Spell0168AmbientFade {
  int32_t current[4];
  int32_t start[4];
  int32_t end[4];
  int32_t total;
  int32_t counter;
};
static_assert(sizeof(Spell0168AmbientFade) == 56);

// A full-screen flash: the fade fields follow 128 bytes at the record's head.
struct Spell0168Flash {
  uint8_t head[kRgbaFadeDataOffset];
  RgbaFadeRecord fade;
};

struct Spell0168WorkArea {
  PppInstance instances[kBoneTrailPrograms];  // record k only for program k
  Mat4 targetMatrix;
  Mat4 casterMatrix;
  // A point beside the caster and its scale, chosen again every 40 frames of
  // the spin-up by members that draw with them (Spell0168Data::sparePoint):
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
  Spell0168Flash flashes[2];
  ValueFadeRecord scalarFades[2];
  ScreenShakeRecord shake;
  ColorFadeRecord colorFade;
  ScreenZoom zoom;
  Spell0168AmbientFade ambient;
  Spell0168TrailRecord trails[kBoneTrails];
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
extern float Spell0168EyeStart[3];
extern float Spell0168TargetStart[3];
extern float Spell0168Fov1024[1];
extern float Spell0168Fov514[1];
extern float Spell0168RollZero[1];
extern float Spell0168RollFinal[1];
extern float Spell0168SpinOrbit[9];
extern float Spell0168SpinTarget[9];
extern float Spell0168SpinRoll[3];
extern float Spell0168StrikeOrbit[6];
extern float Spell0168StrikeTarget[6];
extern float Spell0168FinalOrbit[9];
extern float Spell0168FinalTarget[3];

// What a member hands the family.
struct Spell0168Data {
  void* programPackage;  // A: the program set
  void* cuePackage;      // B: sounds and cues
  const ScriptWord* mainScript;
  const ScriptWord* cameraScript;
  TaskRoutine timelineTask;
  TaskRoutine drawTask;  // started by Spell0168BoneTrailsStart; null: the family's counter-only task
  bool sparePoint;       // the spin-up moves the spare point (a member's draw reads it)
};

// The member's own data (its packages, scripts and camera keys).
extern const Spell0168Data Spell0168Member;
extern Spell0168WorkArea* Work;
extern ScriptContext MainScript;
extern ScriptContext CameraScript;
extern CommandListState CasterCommands;
extern CommandListState TargetCommands;
extern SpriteDrawParams TrailDrawRecord;

// Start steps 1 to 4 (handle, battle context, colour blocks, task pool, the
// effect's configuration), and the last step (the on-loaded flag cleared).
void Spell0168StartBegin(EffectHandle handle);
void Spell0168StartFinish();
int Spell0168Start(EffectHandle handle);
void Spell0168OnLoadedWith(const Spell0168Data& data);
// On-loaded steps 1 and 2: package B prepared again, the program set, the
// buffers and the work record, the particle manager set up.
void Spell0168OnLoadedBegin(const Spell0168Data& data);
// The keys of this play: the stored ones (Refresh), changed for the scenes
// that need it (Adjust, which refreshes first).
void Spell0168SceneKeysRefresh();
void Spell0168SceneKeysAdjust();
void Spell0168SceneSetup();
void Spell0168CameraReset();
// Camera track 0 turned by the facing and placed at `at`.
void Spell0168CameraResetAt(const Vec4& at);
void Spell0168TimelineTask(TaskNode* node);
void Spell0168EndWatchTask(TaskNode* node);
void Spell0168ScriptEndCleanup();
void Spell0168ColorFadeStep(Spell0168AmbientFade* fade);
// Scene set-up steps the members share: the caster marked and hidden; the
// ambient colour dark, no trail or draw task, not done.
void Spell0168CasterHide();
void Spell0168SceneStateReset();
// Clean-up steps the members share: the caster unlocked, reset and faded in;
// the trails' cached sprites given back.
void Spell0168CasterRestore();
void Spell0168TrailsRelease();
// The trail draw record cleared for a frame, drawing into the draw buffer.
void Spell0168TrailDrawRecordReset();
// One frame of both scripts, after the trail draw record's reset: 0 while
// the main script runs, 1 once it has ended.
int Spell0168ScriptsRun();
void Spell0168SetTranslation(Mat4* m, const Vec4& p);

// The matrices and the wrap every routine shares.
float Spell0168Wrap(float a);
void Spell0168RebuildCasterMatrix();
void Spell0168TrailsReset(float spacing);
void Spell0168TrailTaskEnsure();
void Spell0168InstanceRelease(int k);

// Bone trails.
void Spell0168BoneTrails(TaskNode* node);
void Spell0168TrailRibbon(Spell0168TrailRecord* r, const Mat4* basis, const Vec4* bone);

// Script natives and hooks.
int Spell0168HostSwitchOff(ScriptContext*);
int Spell0168OpeningFlash(ScriptContext*);
int Spell0168ColorFadeSetup(ScriptContext*);
int Spell0168ApproachStart(ScriptContext*);
int Spell0168ApproachStep(ScriptContext*);
int Spell0168TargetBurstStart(ScriptContext*);
int Spell0168RiseStart(ScriptContext*);
int Spell0168RiseStep(ScriptContext*);
int Spell0168RiseSlowStep(ScriptContext*);
int Spell0168ClearFlag(ScriptContext*);
int Spell0168ShrinkAndRelease(ScriptContext*);
int Spell0168HoverStart(ScriptContext*);
int Spell0168ActorLevelRestore(ScriptContext*);
int Spell0168DescendStep(ScriptContext*);
int Spell0168BoneTrailsStart(ScriptContext*);
int Spell0168SpinStep(ScriptContext*);
int Spell0168ColorFadeStart(ScriptContext*);
int Spell0168RestoreColorScale(ScriptContext*);
int Spell0168ReleaseInstances(ScriptContext*);
void Spell0168ShakeStart(ScreenShakeRecord* record);
// The strike without the first target's push: distances and the descent's
// programs released (Begin); the caster back on the base, the strike's
// programs, the scalar fade, the shake and host flag 4 (Finish).
void Spell0168StrikeBegin();
void Spell0168StrikeFinish();
// The screen fade back: the ambient colour to the saved one and the colour
// factors in over 20 frames, host flag 4 cleared.
void Spell0168AmbientFadeBack();
// The draw task stopped.
void Spell0168DrawTaskFree();
// A flash started as a phase-0 fade task.
void Spell0168FlashStart(Spell0168Flash* f, uint8_t from_alpha, uint8_t to_alpha, int32_t delay, int32_t frames);
// The second flash's colours, written without a task.
void Spell0168FlashColors(Spell0168Flash* f, uint8_t from_alpha, uint8_t to_alpha, int32_t delay, int32_t frames);
void Spell0168ZoomStart(ScreenZoom* zoom);

// The command lists of both members (motion ids of the caster and target).
extern const CommandItem Spell0168ListL1[];
extern const CommandItem Spell0168ListL2[];
extern const CommandItem Spell0168ListL3[];
extern const CommandItem Spell0168ListL4[];
extern const CommandItem Spell0168ListL5[];
