// The step-chain frame: effects that run entirely on the host's task
// service. The start routine asks the host for a task context (handing over
// the package, the particle-program table list, a work area and the host
// block before it) and spawns the first step; from then on the host steps
// the tasks, and overlay words 1 to 4 only forward to the task service.
//
// Step routines take the host's task record. A step names the step that
// runs once its wait is over (HostTaskSetStep), may install one wait
// (HostTaskPushWait with the forwarder of a host wait routine, or
// HostTaskWaitFrames), and returns the result of its last task-service
// call. A step that names no next step and sets kHostTaskEnded ends the task.
//
// An effect on this frame:
//
//   RESOURCE_PACKAGE_WITH_TABLE_LIST(Package, kComposition, Programs);
//   constexpr StepChainDescription kChain = {&Package.package, Package.tableList, &MyFirstStep};
//   EFFECT_OVERLAY_TABLE(StepChainOverlayTable(&StepChainStart<kChain>, &InfoBlock));
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/forwarders.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/host_task.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/resource_package.h"

using HostStepRoutine = int (*)(HostTask*);

// The plug-in's memory for the host: the host block, then directly after it
// the work area; the two span 0x100040 bytes.
template <uint32_t AreaSize>
struct alignas(16) StepChainMemory {
  uint8_t hostBlock[0x100040 - AreaSize];
  uint8_t workArea[AreaSize];
};
constexpr uint32_t kStepChainArea = 0x80000;
constexpr uint32_t kStepChainAreaLarge = 0xc0000;
static_assert(sizeof(StepChainMemory<kStepChainArea>) == 0x100040);
static_assert(__builtin_offsetof(StepChainMemory<kStepChainArea>, workArea) == 0x80040);
static_assert(__builtin_offsetof(StepChainMemory<kStepChainAreaLarge>, workArea) == 0x40040);

// A package with its one-entry particle-program table list in front of it
// (the list's word is followed directly by the package's first word).
template <uint32_t Size>
struct alignas(16) PackageWithTableList {
  uint32_t pad[3];
  PppEntry* tableList[1];
  ResourcePackageImage<Size> package;
};
#define RESOURCE_PACKAGE_WITH_TABLE_LIST(name, composition, table)                          \
  constinit PackageWithTableList<PackageSize(composition)> name = {                          \
      {}, {table.entry}, BuildResourcePackage<PackageSize(composition)>(composition)}

struct StepChainDescription {
  void* package;               // the plug-in's ResourcePackage
  PppEntry* const* tableList;  // its PppTableList
  HostStepRoutine firstStep;   // spawned by the start routine
};

// The start routine, with the 0x80000-byte work area or (the large form) the
// 0xc0000-byte one; returns 0 and tests no task-service result.
int StepChainStartWith(EffectHandle handle, const StepChainDescription& chain);
int StepChainStartLargeWith(EffectHandle handle, const StepChainDescription& chain);
template <const StepChainDescription& Chain>
int StepChainStart(EffectHandle handle) {
  return StepChainStartWith(handle, Chain);
}
template <const StepChainDescription& Chain>
int StepChainStartLarge(EffectHandle handle) {
  return StepChainStartLargeWith(handle, Chain);
}

// Overlay words 1 to 4: the task context handed to HostTaskContextEnd,
// HostTaskContextSlot2, HostTaskContextCalc and HostTaskContextDraw; 0 is
// returned whatever the host returns.
template <int Word>
int StepChainForward() {
  static_assert(Word >= 1 && Word <= 4, "only overlay words 1 to 4 forward");
  if constexpr (Word == 1)
    Host::HostTaskContextEnd(HostTaskContext);
  else if constexpr (Word == 2)
    Host::HostTaskContextSlot2(HostTaskContext);
  else if constexpr (Word == 3)
    Host::HostTaskContextCalc(HostTaskContext);
  else
    Host::HostTaskContextDraw(HostTaskContext);
  return 0;
}

// The G4 table of a step-chain plug-in.
constexpr EffectOverlayTable StepChainOverlayTable(OverlayStart start, const void* info_block) {
  return MakeOverlayTable(OverlayGroup::G4,
                          {.start = start,
                           .end = &StepChainForward<1>,
                           .slot2 = &StepChainForward<2>,
                           .calc = &StepChainForward<3>,
                           .draw = &StepChainForward<4>},
                          info_block);
}

// --- the steps the chains share; a Next argument is the effect's own step ---

// Chain-start wait: nothing, then Next once HostWaitChainStart is over.
template <HostStepRoutine Next>
int StepChainFirstStep(HostTask* task) {
  Host::HostTaskSetStep(task, Next);
  return Host::HostTaskPushWait(task, &HostFwd_HostWaitChainStart);
}
// Opening: EffectOpeningStart(0), then Next once HostWaitOpening is over.
template <HostStepRoutine Next>
int StepChainOpeningStep(HostTask* task) {
  Host::EffectOpeningStart(0);
  Host::HostTaskSetStep(task, Next);
  return Host::HostTaskPushWait(task, &HostFwd_HostWaitOpening);
}
// The end: sets kHostTaskEnded (the other flag bits stay) and names no next
// step; returns the task.
int StepChainEndStep(HostTask* task);
// Finish with wait: HostTaskContextFinish, then the end step once
// HostWaitChainEnd is over.
int StepChainFinishStep(HostTask* task);
// Finish: HostTaskContextFinish, then the end step with no wait.
int StepChainFinishNowStep(HostTask* task);
// Chain-end wait, two steps: HostWaitChainEnd, then HostWaitAfterChainEnd,
// then the end step.
int StepChainWaitEndStep(HostTask* task);
int StepChainWaitAfterEndStep(HostTask* task);
