// Frame code the test plug-ins on the standard effect frame share: their
// on-loaded routine's first and last steps, and their effect description and
// overlay table (the standard start, end and start-up wait).
#pragma once

#include "frame/host_table.h"
#include "frame/overlay.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/standard_frame.h"
#include "fxlib/task_pool.h"

namespace fxprobe {

// The particle manager on the package's kind-8 program set and the work buffer.
inline void BindPrograms(void* package, void* work_buffer) {
  EffectPppManager.programSet = Host::ResourceGetItem(package, 8, 0);
  PppManagerSetup(work_buffer);
}

// The timeline task in phase 1, the standard end watch in phase 2.
inline void StartTimeline(TaskRoutine timeline) {
  TaskStart(timeline, 0, 1);
  TaskStart(&StandardEndWatch, 0, 2);
}

}  // namespace fxprobe

// The effect of `package` and `programs` with its on-loaded routine, on the
// standard start.
#define FX_PROBE_EFFECT(package, programs, on_loaded, info_block)                              \
  constinit EffectDescription ThisEffect = {&package, programs.entry, &on_loaded, 0};         \
  EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,                                      \
                                        {.start = &StandardStart, .end = &StandardEnd, .draw = &StartupWait}, \
                                        &info_block))
