// Timed-callback tables: a frame-driven effect's timeline as a list of rows,
// each active from a start frame for a number of frames (or until its
// per-frame routine reports it done), with start and end routines around
// that span. A state record counts the frames and tracks the live rows; the
// effect's draw routine steps it once per frame and its end flushes it.
// While the scene is paused the frame counter stands still, so the current
// frame's routines run again on every call.
#pragma once

#include <stdint.h>

#include "fxlib/ppp_records.h"

// Start, per-frame and end routines of a row, given the row's data word.
// Results of start and end routines are ignored; a per-frame result of 0
// ends a row of duration -1.
using TimedRowRoutine = int (*)(void* data);

constexpr int32_t kTimedUntilDone = -1;  // duration: until the per-frame routine returns 0
constexpr int kTimedNoRoutineResult = 777;  // what a row without a per-frame routine reports

struct TimedCallbackRow {
  int32_t startFrame;        // 0
  int32_t duration;          // 4 frames, or kTimedUntilDone
  TimedRowRoutine start;     // 8 called on the start frame, or null
  TimedRowRoutine frame;     // 12 called on every active frame, or null
  TimedRowRoutine end;       // 16 called when the row ends, or null
  void* data;                // 20
};
static_assert(sizeof(TimedCallbackRow) == 24);
static_assert(__builtin_offsetof(TimedCallbackRow, start) == 8);
static_assert(__builtin_offsetof(TimedCallbackRow, data) == 20);

constexpr int32_t kTimedMaxRows = 32;

struct TimedCallbackSlot {
  int32_t active;
  int32_t spare;
};

struct TimedCallbackState {
  int32_t frame;                              // frame counter of the table, 0 at the start
  int32_t rowCount;                           // at most kTimedMaxRows
  int32_t liveCount;                          // rows still active; 0: the table has ended
  TimedCallbackSlot slots[kTimedMaxRows];
  const TimedCallbackRow* rows;
};
static_assert(sizeof(TimedCallbackState) == 272);
static_assert(__builtin_offsetof(TimedCallbackState, slots) == 12);
static_assert(__builtin_offsetof(TimedCallbackState, rows) == 268);

// The plug-in's one static state of the global forms.
extern TimedCallbackState GlobalTimedCallbacks;

// The effect's set-up: clears the state, rows = the table, row count = live
// count = n, rows 0 to n - 1 active. A table of more than kTimedMaxRows rows
// is cut to that many (the state has no slot for the others).
void TimedCallbackSetup(TimedCallbackState* state, const TimedCallbackRow* rows, int32_t n);

// One frame of the table: 0 when no row is live any more (also when the last
// row ended in this call), else 1. Rows beyond kTimedMaxRows are never run.
int TimedCallbackStep(TimedCallbackState* state);
int TimedCallbackStepGlobal();
// Ends every live row now, in row order (end routine, flag cleared).
void TimedCallbackFlush(TimedCallbackState* state);
void TimedCallbackFlushGlobal();

// Row routines for a particle-program instance (the row's data): the
// per-frame step, 1 while the program runs and 0 once it has finished; and
// the end routine that releases the instance (returns 1).
int TimedRowInstanceStep(void* instance);
int TimedRowInstanceRelease(void* instance);

// The end routine bound to the effect's one static instance record: it
// ignores the row's data. TimedCallbackRow{..., &StaticInstanceRowEnd<&Record>, ...}
template <auto* Record>
int StaticInstanceRowEnd(void*) {
  return TimedRowInstanceRelease(Record);
}
