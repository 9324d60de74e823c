// The frame of the frame-driven effects. They use no task pool: their
// calculation routine (overlay word 3) is a start-up wait that keeps running
// every frame, and their draw routine (word 4) does the frame's work itself
// once the resources are loaded, either as the host's signals say (run a
// frame, or finish) or by stepping a timed-callback table. Their end routine
// gives back what the start took.
//
// The frame's state: CurrentEffectHandle and LoadRequested (the plug-in
// globals of the standard frame, which a frame-driven plug-in does not
// carry otherwise) and the globals below. All are 0 when the plug-in is
// loaded and never reset by these routines.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/standard_frame.h"
#include "fxlib/timed_table.h"

extern int32_t FrameGroupPassed;  // 1 once ResourceGroupBusy(0x2000) has reported 0
extern int32_t FrameLoaded;       // 1 once EffectLoadState has reported 1 or more
extern void* FrameWorkArea;       // the work area the start routine took with WorkAreaAlloc
extern int32_t FrameDrawCount;    // the effect's own frame count, advanced by the draw routine

constexpr int32_t kFrameResourceGroup = 0x2000;

// Start-up waits (overlay word 3): 0 while the scene is not running (nothing
// sent then); 1 while the group is busy or the load is pending; the load
// state in the call that first sees it at 1 or more; afterwards the scene
// state. The load request goes out once, with flag 0 (Alt: flag 1).
int FrameStartupWait();
int FrameStartupWaitAlt();
// Without the scene test: the latches advance while the scene is paused too.
// Once loaded it returns 1.
int FrameStartupWaitNoScene();

// End routines (overlay word 1).
int WorkAreaFreeEnd();  // WorkAreaFree(FrameWorkArea); 1
// ActorRestore of the effect's extra actor (the object held in *ActorWord),
// ExtraResourceReleasePart(12309, 1), WorkAreaFree(FrameWorkArea); 1.
int ExtraActorEndWith(void* actor);
template <auto* ActorWord>
int ExtraActorEnd() {
  return ExtraActorEndWith(*ActorWord);
}
// The effect's one static instance record released with its manager current; 0.
int StaticInstanceEndWith(void* record);
template <auto* Record>
int StaticInstanceEnd() {
  return StaticInstanceEndWith(Record);
}

// What the signal-driven draw routine runs for the effect.
struct FrameSignalForm {
  int (*frame)();   // while signal 0 holds (result ignored)
  void (*finish)(); // once signal 1 holds, before the end report
  // Form A: before the frame's work the word at copyFrom is copied to copyTo
  // (both null in form B).
  const uint32_t* copyFrom;
  uint32_t* copyTo;
};

// Draw routine (overlay word 4): 0 until loaded; then it makes the manager
// current, fetches both camera matrices and publishes PppStepBuffer; runs the
// frame routine under signal 0; under signal 1 runs the finish routine and
// reports the end (the frame count stands); returns 1.
int FrameSignalDrawWith(const FrameSignalForm& form);
template <const FrameSignalForm& Form>
int FrameSignalDraw() {
  return FrameSignalDrawWith(Form);
}

// What the table-driven draw routine steps and plays.
struct FrameTableForm {
  TimedCallbackState* state;
  void* const* soundItem;  // the word holding the sound item played at table frame 5
  const Vec4* position;    // where it plays
};

// Draw routine (overlay word 4): 0 until loaded; then HostPauseFlag from the
// scene state, the same head as FrameSignalDraw, one step of the table: its
// end reports the end (the frame count stands); otherwise the sound at table
// frame 5 and the frame count advances; returns 1.
int FrameTableDrawWith(const FrameTableForm& form);
template <const FrameTableForm& Form>
int FrameTableDraw() {
  return FrameTableDrawWith(Form);
}

// The start routine of the static-table effects: the handle kept, the
// package (ThisEffect.package) prepared and loaded under group 0x2000, its
// program set bound to ThisEffect.pppTable, EffectPppManager initialised on
// the 0x80000-byte buffer (kept in PppWorkBuffer) with manager words 8 to 10
// resolved from the set, the step record kept in PppStepBuffer, and the
// global timed-callback state set up on the one-row table; returns 1.
struct FrameTableStartForm {
  void* managerBuffer;           // 0x80000 bytes
  void* stepRecord;              // published as PppStepState by the draw routine
  const TimedCallbackRow* rows;  // one row
};
int FrameTableStartWith(EffectHandle handle, const FrameTableStartForm& form);
template <const FrameTableStartForm& Form>
int FrameTableStart(EffectHandle handle) {
  return FrameTableStartWith(handle, Form);
}
constexpr int32_t kFrameManagerBufferSize = 0x80000;
