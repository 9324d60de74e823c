// The standard Ego start and frame routines and the state they share.
//
// One-list plug-ins: word 0 is a member of the EgoStandardStart family, word
// 3 the load gate EgoLoadGate, word 4 EgoFrameRoutine (stamp, the task list,
// EgoRootMatrix, SceneRoot, ScreenRoot, the end report). Two-list plug-ins
// split the frame: EgoUpdateRoutine (word 3: gate, stamp, the first list,
// CameraRoot, BackgroundRoot) and EgoDrawRoutine (word 4: the second list,
// EgoRootMatrix, SceneRoot, ScreenRoot, the end report). The host calls word
// 3 before word 4 in each frame, so a step a main program writes in frame f
// into its camera program's step word runs in frame f + 1.
//
// The effect ends when every task list is empty and ScreenRoot has no child:
// the frame routine reports EffectReportFinished on every such frame.
#pragma once

#include <stdint.h>

#include "ego/ego_bg.h"
#include "ego/ego_core.h"
#include "ego/ego_list.h"
#include "ego/ego_mat.h"
#include "ego/ego_vec.h"
#include "frame/ppp_table.h"
#include "frame/types.h"
#include "fxlib/ppp_records.h"

// --- Plug-in globals.
constexpr int kEgoMaxTargets = 32;
extern EffectHandle EgoEffectHandle;
extern int32_t EgoCasterId;
extern uint8_t EgoTargetIds[kEgoMaxTargets];
extern int32_t EgoTargetCount;
extern Vec4 EgoTargetHomes[kEgoMaxTargets];
extern float EgoCasterHeight;
extern int32_t EgoLoadCount;  // load gate state, 0 to 4

// The identity frame of the effect over three input nodes in no tree.
extern EgoStdMat EgoRootMatrix;
extern EgoVec EgoRootPosition;   // (0, 0, 0, 1)
extern EgoIVec EgoRootRotation;  // (0, 0, 0)
extern EgoVec EgoRootScale;      // (1, 1, 1, 1)

// Camera matrices read each frame: projection, view and a second view copy.
extern Mat4 EgoProjectionCopy;
extern Mat4 EgoViewCopy;
extern Mat4 EgoViewCopy2;

// The task lists: one-list plug-ins use the first only; two-list plug-ins
// step the first in the update routine and the second in the draw routine.
extern EgoTaskList EgoFirstTaskList;
extern EgoTaskList EgoSecondTaskList;

extern EgoRoot SceneRoot;       // pause-able: characters, matrices, sounds
extern EgoRoot ScreenRoot;      // not pause-able, evaluated last: particles, screen values
extern EgoRoot CameraRoot;      // pause-able, two-list plug-ins (update routine)
extern EgoRoot BackgroundRoot;  // not pause-able, two-list plug-ins (update routine)

extern PppManager EgoPppManager;
extern void* EgoPackage;     // the plug-in's ResourcePackage
extern void* EgoProgramSet;  // kind 8 item of the package
extern uint8_t* ParticleCursorBase;
extern uint8_t* ParticleCursor;  // reset to the base at the start of each frame's work
extern void* EgoHostWorkArea;    // a host work area some starts take (0 otherwise)

// The plug-in's static EgoBgVal node (EgoBgValFade, EgoBgValFadeOut).
extern EgoBgVal EgoBgValStatic;

// The PppManager's work buffer and the particle scratch buffer after it.
constexpr uint32_t kEgoParticleScratch = 0x40000;
template <uint32_t Size>
struct alignas(16) EgoWorkBuffer {
  uint8_t work[Size];
  uint8_t scratch[kEgoParticleScratch];
};

// --- The start family.
enum class EgoSetup : uint8_t {
  Full,      // EgoEffectSetup: caster, targets, homes, height, EgoRootMatrix
  RootOnly,  // the handle and EgoRootMatrixInit only
};

struct EgoStartForm {
  void* package;              // the plug-in's ResourcePackage
  PppEntry* table;            // its particle-program table
  EgoTask* mainTask;          // EgoMainTask, in the common form (step word after the user data)
  EgoTaskProgram mainProgram;
  uint8_t* workBuffer;        // PppManager work buffer, followed by the particle scratch
  int32_t workSize = 0x100000;
  EgoSetup setup = EgoSetup::Full;
  int32_t hostWorkArea = 0;          // bytes of a host work area to take and keep (0: none)
  int32_t particleBaseOffset = -1;   // -1: just past the work buffer; else an offset into it
                                     // (or into the host work area when one is taken)
  int32_t programSetItem = 0;
  int32_t loadLast = 1000;           // last item of ResourceLoadRange
  int32_t soundBankItem = -1;        // kind 6 item handed to SoundBankLoad after the load (-1: none)
  const int32_t* sceneOptions = nullptr;  // SceneEnableOption after the load, in order
  int32_t sceneOptionCount = 0;
  int32_t clearProgramWords = 0;     // program fields after the step word set to 0
  bool hitNumber = false;            // EffectNumberSet(0, 85 x hits on the first target + 207)
  bool sceneNotify = false;          // SceneNotifyB after the main task is inserted
  void (*afterMainTask)() = nullptr; // e.g. a second task's spawner
  void (*afterCursor)() = nullptr;   // effect words right after the particle cursor is placed
};

int EgoStandardStartWith(EffectHandle handle, const EgoStartForm& form);
// The start without its main task (the form's task fields are not read): the
// effect's setup, the roots and the task list, the particle cursor, the
// package bound and loaded, the sound bank and the scene options.
void EgoStartResources(EffectHandle handle, const EgoStartForm& form);
// Overlay word 0: &EgoStandardStart<StartForm>.
template <const EgoStartForm& Form>
int EgoStandardStart(EffectHandle handle) {
  return EgoStandardStartWith(handle, Form);
}
// Word 1 of the plug-ins that notify the scene at start: SceneNotifyA.
int EgoStandardEnd();

// Shared steps of the start routines.
void EgoEffectSetup(EffectHandle handle);
void EgoRootMatrixInit();

// --- The load gate (word 3 of the one-list plug-ins).
enum class EgoGateForm : uint8_t {
  StateWait,         // EffectLoadRequest(handle, 1), then wait for EffectLoadState >= 1
  NoWait,            // EffectLoadRequest(handle, 0) and loaded at once
  NoWaitFrameBegin,  // NoWait, then EffectFrameBegin on every call once loaded
};
// Advances the gate as far as it can; true once loaded.
bool EgoLoadGateStep(EgoGateForm form);
template <EgoGateForm Form = EgoGateForm::StateWait>
int EgoLoadGate() {
  EgoLoadGateStep(Form);
  return 0;
}

// --- The frame routine (word 4 of the one-list plug-ins).
enum EgoFrameFlags : uint32_t {
  kEgoFrameBegin = 1,           // EffectFrameBegin once loaded
  kEgoFrameNoManagerStore = 2,  // CurrentPppManager is not set
};
int EgoFrameRoutineWith(uint32_t flags);
template <uint32_t Flags = 0>
int EgoFrameRoutine() {
  return EgoFrameRoutineWith(Flags);
}

// --- The update and draw pair of the two-list plug-ins.
enum EgoSplitFlags : uint32_t {
  kEgoDrawRootMatrixFirst = 1,  // draw: EgoRootMatrix before the second list
};
struct EgoSplitForm {
  EgoGateForm gate = EgoGateForm::NoWait;
  uint32_t flags = 0;
  void (*beforeFirstList)() = nullptr;  // update: effect words before the first list
  void (*afterHostState)() = nullptr;   // draw: effect words after EgoFrameHostState
  void (*beforeReport)() = nullptr;     // draw: effect words right before the end report
};
extern const EgoSplitForm EgoSplitStandard;
// Both task lists empty; SceneRoot and CameraRoot pause-able, ScreenRoot
// and BackgroundRoot not.
void EgoSplitListsInit();
int EgoUpdateRoutineWith(const EgoSplitForm& form);
int EgoDrawRoutineWith(const EgoSplitForm& form);
template <const EgoSplitForm& Form = EgoSplitStandard>
int EgoUpdateRoutine() {
  return EgoUpdateRoutineWith(Form);
}
template <const EgoSplitForm& Form = EgoSplitStandard>
int EgoDrawRoutine() {
  return EgoDrawRoutineWith(Form);
}

// Camera matrices and the pause state of this frame.
void EgoFrameHostState();

// Linear change of EgoBgValStatic toward its targets; the fade-out releases
// the node when its progress reaches the end value.
void EgoBgValFade(float rate);
void EgoBgValFadeOut(float rate, float endValue);

// Every class record a standard plug-in holds.
extern const EgoClass* const EgoClassTree[];
