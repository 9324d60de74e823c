/*
 * Starts an effect as a chain of host tasks and supplies the steps that close such a chain. A
 * start hands the host one of two static memory blocks, which differ in how they divide the same
 * total size, and spawns the first step. Each closing step names its successor before it installs
 * a wait, and the chain stops at StepChainEndStep.
 */
#include "fxlib/step_chain_frame.h"

namespace {

constinit StepChainMemory<kStepChainArea> ChainMemory = {};
constinit StepChainMemory<kStepChainAreaLarge> ChainMemoryLarge = {};

// The sixth word of the context request: the work area's end minus
// (size + 0x100000), an address the plug-in never dereferences.
void* BelowArea(const uint8_t* area) {
  // The end is area + size, so the size cancels out and area - 0x100000 remains. The sum is done
  // on integers because the result lies outside the array.
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(area) - 0x100000u);
}

template <uint32_t AreaSize>
int StartWith(EffectHandle handle, const StepChainDescription& chain, StepChainMemory<AreaSize>& memory) {
  Host::HostTaskContextCreate(HostTaskContext, handle, chain.package, memory.workArea, static_cast<int32_t>(AreaSize),
                              BelowArea(memory.workArea), 1, chain.tableList, memory.hostBlock);
  // The context must exist first, as the spawn takes it.
  Host::HostTaskSpawn(HostTaskContext, chain.firstStep);
  return 0;
}

}  // namespace

int StepChainStartWith(EffectHandle handle, const StepChainDescription& chain) {
  return StartWith(handle, chain, ChainMemory);
}

int StepChainStartLargeWith(EffectHandle handle, const StepChainDescription& chain) {
  return StartWith(handle, chain, ChainMemoryLarge);
}

int StepChainEndStep(HostTask* task) {
  task->flags |= kHostTaskEnded;
  return static_cast<int>(reinterpret_cast<uintptr_t>(task));
}

int StepChainFinishStep(HostTask* task) {
  Host::HostTaskContextFinish();
  Host::HostTaskSetStep(task, &StepChainEndStep);
  return Host::HostTaskPushWait(task, &HostFwd_HostWaitChainEnd);
}

int StepChainFinishNowStep(HostTask* task) {
  Host::HostTaskContextFinish();
  return Host::HostTaskSetStep(task, &StepChainEndStep);
}

int StepChainWaitEndStep(HostTask* task) {
  Host::HostTaskSetStep(task, &StepChainWaitAfterEndStep);
  return Host::HostTaskPushWait(task, &HostFwd_HostWaitChainEnd);
}

int StepChainWaitAfterEndStep(HostTask* task) {
  Host::HostTaskSetStep(task, &StepChainEndStep);
  return Host::HostTaskPushWait(task, &HostFwd_HostWaitAfterChainEnd);
}
