// Effect 0610: the caster calls up an object, dashes past every target along
// its facing, and each target is then cut in two halves drawn through model
// draw hooks; the second half drifts, tumbles and fades while debris flies
// from the cut, and the hit lands 55 frames after the cut. When a target may
// not be cut (its kind, or the host reports it busy) the targets are only
// struck and a shorter ending runs. Two scripts (actions and camera) drive
// it; this header holds the effect record and what its files share.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/command_list.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_records.h"
#include "fxlib/screen_zoom.h"
#include "fxlib/script.h"
#include "fxlib/spline_trail.h"
#include "fxlib/task_pool.h"

// Slot 0 of the target list holds the called-up object; the real targets
// follow from slot 1. Every target the host names (up to 32) gets a slot: the
// list keeps slot 0 and 31 real targets, a 32nd real target's entry is kept
// beside it as slot 32.
constexpr int kSpell0610Slots = 33;
constexpr int kSpell0610Records = 32;  // one slice record per real target
constexpr int kSpell0610Instances = 10;
constexpr int32_t kSpell0610ObjectResource = 0x3018;
constexpr int32_t kSpell0610ObjectId = 32;

struct Spell0610SliceRecord {
  Mat4 a;                 // the target's matrix at the cut; moves the second half
  Mat4 b;                 // the target's matrix at the cut; holds the first half
  float tumble[3];        // radians
  float driftDeceleration;
  float tumbleSpeed[3];   // radians per frame
  float driftSpeed;
  float pivotHeight;      // model units
  float cutHeight;        // world y of the cut
  int32_t alpha;          // 0 to 128
  int32_t delay;
  int32_t hold;
  int32_t fade;
  int32_t sliced;
};
static_assert(sizeof(Spell0610SliceRecord) == 188);

struct Spell0610State {
  PppInstance instances[kSpell0610Instances];  // record k runs program k (2, 6 and 7 used)
  Mat4 casterMatrix;
  Mat4 objectMatrix;
  Vec4 casterRotation, casterPosition, objectRotation, objectPosition;
  Vec4 casterStart;
  Vec4 dashPoint;
  Spell0610SliceRecord slices[kSpell0610Records];  // slot i's record is slices[i - 1]
  SplineTrail trail;
  int32_t trailHold;
  RgbaFadeTaskRecord rgbaFades[4];
  ColorFadeRecord colorFades[2];
  ScreenZoom zoom;
  TaskNode* fragmentTask;
  TaskNode* trailTask;  // the trail while it is drawn
  float facing;
  int32_t sliceEnabled;
  int32_t restoreDone;
  int32_t done;
};

extern Spell0610State* State;
// The caster's and the object's command lists.
extern CommandListState CasterList, ObjectList;
// Per slot from 1: the target's character id and actor, kept at the shift
// (the object takes the actor table's entry 32 afterwards).
extern int32_t SlotCharacter[kSpell0610Slots];
extern void* SlotActor[kSpell0610Slots];
// The camera script's run-time keys (two target keys of three floats).
extern float Spell0610TargetKeys[6];
extern void* Spell0610Package;

// Real target slots run from 1 to Spell0610LastSlot().
int Spell0610LastSlot();
// A battle character below 32 in the normal actor mode takes the character
// forms of the host routines.
bool Spell0610CharacterForm(int32_t character);
// The identity turned about y.
void Spell0610TurnY(Mat4* m, float angle);
// The caster given back: its stored position written back (a battle
// character), its own matrix again, and its command list's state (set to 0
// when the list was still running) with the list marked ended.
void Spell0610CasterGiveBack();

// Natives of the actions script.
int Spell0610ObjectCreate(ScriptContext*);
int Spell0610SceneDim(ScriptContext*);
int Spell0610TrailStart(ScriptContext*);
int Spell0610PointCallbackOn(ScriptContext*);
int Spell0610PointCallbackOff(ScriptContext*);
int Spell0610FlashStart(ScriptContext*);
int Spell0610WhiteFlash(ScriptContext*);
int Spell0610DashPlace(ScriptContext*);
int Spell0610CutTargets(ScriptContext*);
int Spell0610AfterglowStart(ScriptContext*);
int Spell0610FadeOutSliced(ScriptContext*);
int Spell0610FadeOutPlain(ScriptContext*);
int Spell0610EarlyRestore(ScriptContext*);
int Spell0610SliceDisabledTest(ScriptContext*);
int Spell0610ObjectDustHook(ScriptContext*);
// Natives of the camera script.
int Spell0610CameraKeysSet(ScriptContext*);

// The cut and its halves.
void SliceFragmentTask(TaskNode* node);
void SliceDrawHook(void* model);
void SliceDrawHookSecond(void* model);
// Ends the trail as it ends itself: its task freed, its primitive owner
// begun anew so that the band is no longer drawn.
void Spell0610TrailEnd();
// The draw settings the slicer gave the sliced targets' models, given back.
void Spell0610SliceSettingsRestore();
