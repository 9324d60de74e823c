// The standard effect frame: the start routine, the start-up wait that sits
// in overlay word 4 until the resources are loaded, the two phase routines
// that run the task pool once per frame, the end routine that gives the
// host's render state back, and the library's end watchers.
//
// Conventions for an effect on this frame:
// - Its OnLoadedRoutine (EffectDescription::onLoaded) prepares further
//   packages, binds its particle programs (PppManagerSetup), calls
//   SceneFlagsSet(4), starts its scripts or command lists and appends its
//   TimelineTask (phase 1) and EndWatchTask (phase 2).
// - The TimelineTask steps its scripts and command lists; when all have ended
//   it calls TimelineDone (EffectDoneFlag = 1, node freed).
// - The EndWatchTask (StandardEndWatch, or an effect's own) calls
//   PppUpdateAll every pass and reports the end on every pass once no
//   instance is live and EffectDoneFlag is set.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/task_pool.h"

struct RenderStateBlock {
  Vec4 colorFactors;       // ColorFactorsGet
  uint32_t renderColor[4]; // RenderColorGet
  uint32_t ambient[4];     // AmbientColorGet
  float screenLevel;       // ScreenGetLevel
};

struct ScreenOffset {
  float x, y;
};

extern EffectHandle CurrentEffectHandle;  // the start routine's argument
extern int32_t LoadRequested;             // 1 once EffectLoadRequest was sent
extern RenderStateBlock SavedRenderState;
extern ScreenOffset ScreenShake;          // gathered during phase 1, sent after it
extern int32_t EffectDoneFlag;            // set by the TimelineTask at its end

// Start routines (overlay word 0).
int StandardStart(EffectHandle handle);
int StandardStartPlain(EffectHandle handle);      // without the battle context
int StandardStartWithSound(EffectHandle handle);  // and the sound bank of item 6.1
// The steps of the start around the package hand-over, for starts that hand
// over their packages in their own way: the first takes the handle, saves the
// render state and sets up the task pool; the second clears the play's flags.
void StandardStartBegin(EffectHandle handle, bool battle_context);
void StandardStartFinish();
// End routines (overlay word 1).
int StandardEnd();
int StandardEndWithSound();  // also stops sound group 1 when it is busy
int StandardEndUnbind();     // the same, tested and stopped twice
// Start-up waits (overlay word 4 until loaded).
int StartupWait();
int StartupWaitAlt();    // load request with flag 1
int StartupWaitExtra();  // also waits for extra resource 12312
// The same for the extra resource `resource` (and its part 1).
int StartupWaitForExtra(int32_t resource);
int StartupWaitForExtraAlt(int32_t resource);  // with the load request's flag 1
// The first step for an effect that may play again in one load: words 3 and
// 4 set back to a stub and the start-up wait `wait` (an earlier play left its
// phase routines there), then StandardStartBegin with the battle context.
void StandardStartBeginAgain(EffectHandle handle, int (*wait)() = &StartupWait);
// Phase routines (overlay words 3 and 4 once loaded).
int PhaseCalc();
int PhaseDraw();

// Library end watchers: when their condition holds they turn their node into
// EndNoticeCountdown with data 3.
void EndWatchScript(TaskNode* node);
void EndWatchCommandList(TaskNode* node);
void EndWatchPpp(TaskNode* node);
// Counts its data word down to 0, then reports the end on every pass.
void EndNoticeCountdown(TaskNode* node);

// The EndWatchTask contract for effects with a done flag.
void StandardEndWatch(TaskNode* node);
// The same on another done flag (an effect's own record's); true on the
// passes that report the end.
bool StandardEndWatchFor(const int32_t& done);
// The end of a TimelineTask: sets EffectDoneFlag and frees the node.
void TimelineDone(TaskNode* node);
