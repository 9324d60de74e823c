/*
 * Plays a table of rows against a frame counter kept in a state record. TimedCallbackSetup marks
 * the rows active, TimedCallbackStep calls the routines that are due and retires finished rows,
 * and TimedCallbackFlush ends whatever is left. liveCount follows the active slots, so at 0 both
 * return at once. The two instance routines serve as a row's per-frame and end routines.
 */
#include "fxlib/timed_table.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/ppp_instances.h"

constinit TimedCallbackState GlobalTimedCallbacks = {};

namespace {

int32_t RowsRun(const TimedCallbackState* state) {
  return state->rowCount < kTimedMaxRows ? state->rowCount : kTimedMaxRows;
}

}  // namespace

void TimedCallbackSetup(TimedCallbackState* state, const TimedCallbackRow* rows, int32_t n) {
  if (n > kTimedMaxRows) n = kTimedMaxRows;
  if (n < 0) n = 0;
  *state = TimedCallbackState{};
  // Only the pointer is kept, so the table must outlive the state.
  state->rows = rows;
  state->rowCount = n;
  state->liveCount = n;
  for (int32_t i = 0; i < n; ++i) state->slots[i].active = 1;
}

int TimedCallbackStep(TimedCallbackState* state) {
  if (state->liveCount == 0) return 0;
  const int32_t f = state->frame;
  const int32_t n = RowsRun(state);
  for (int32_t i = 0; i < n; ++i) {
    if (state->slots[i].active == 0) continue;
    const TimedCallbackRow& row = state->rows[i];
    if (f < row.startFrame) continue;
    if (f == row.startFrame && row.start != nullptr) row.start(row.data);
    // Without a per-frame routine the result is not 0, so such a row of duration -1 lasts until a
    // flush.
    const int r = row.frame != nullptr ? row.frame(row.data) : kTimedNoRoutineResult;
    // Start 10 with duration 5 runs frames 10 to 14. For duration -1 the second test asks for
    // frame start - 2, which the check above rules out.
    const bool ends = (row.duration == kTimedUntilDone && r == 0) || f == row.startFrame + row.duration - 1;
    if (!ends) continue;
    if (row.end != nullptr) row.end(row.data);
    state->slots[i].active = 0;
    state->liveCount -= 1;
    if (state->liveCount == 0) return 0;
  }
  if (Host::SceneIsRunning() != 0) state->frame += 1;
  return 1;
}

int TimedCallbackStepGlobal() { return TimedCallbackStep(&GlobalTimedCallbacks); }

void TimedCallbackFlush(TimedCallbackState* state) {
  if (state->liveCount == 0) return;
  const int32_t n = RowsRun(state);
  for (int32_t i = 0; i < n; ++i) {
    if (state->slots[i].active == 0) continue;
    const TimedCallbackRow& row = state->rows[i];
    // Rows whose start frame was not reached are still active, so their end routine runs without
    // the start routine having run.
    if (row.end != nullptr) row.end(row.data);
    state->slots[i].active = 0;
    state->liveCount -= 1;
  }
}

void TimedCallbackFlushGlobal() { TimedCallbackFlush(&GlobalTimedCallbacks); }

int TimedRowInstanceStep(void* instance) {
  Host::ObjectLoadWorldMatrix(instance);
  Host::MatMultiply(WorldViewMatrix, ViewMatrix, WorldMatrix);
  Host::MatCopy(CurrentWorldViewMatrix, WorldViewMatrix);
  PppMakeCurrent(&EffectPppManager);
  int32_t r;
  {
    HostLock lock;
    r = Host::PppInstanceStep(instance, 0x30);
  }
  // The host's 0 becomes 1, because a row of duration -1 ends on 0.
  return r == 0 ? 1 : 0;
}

int TimedRowInstanceRelease(void* instance) {
  PppMakeCurrent(&EffectPppManager);
  Host::PppInstanceRelease(instance);
  return 1;
}
