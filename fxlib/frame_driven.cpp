/*
 * Drives effects that do their work in the draw routine instead of in pool tasks.
 * FrameTableStartWith prepares the package, particle manager and callback table; the start-up
 * waits then step through one-way latches until the load state sets FrameLoaded, and until then
 * both draw routines return 0 without drawing. After that a draw runs either the effect's frame
 * routine under host signals or one step of the callback table, and reports the end to the host.
 * The end routines release what was taken.
 */
#include "fxlib/frame_driven.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"

constinit int32_t FrameGroupPassed = 0;
constinit int32_t FrameLoaded = 0;
constinit void* FrameWorkArea = nullptr;
constinit int32_t FrameDrawCount = 0;

namespace {

constexpr int32_t kExtraActorResource = 12309;
constexpr int32_t kTableSoundFrame = 5;

// The latches after the scene test: 1 while waiting, the load state once
// loaded in this call, 0 when already loaded before (the caller answers then).
int StartupLatches(int32_t load_flag) {
  // Once the group has been seen idle it is not asked about again, even if it becomes busy later.
  if (FrameGroupPassed == 0) {
    if (Host::ResourceGroupBusy(kFrameResourceGroup) != 0) return 1;
    FrameGroupPassed = 1;
  }
  // Sent once for the plug-in, so load_flag counts only in the call that sends the request.
  if (LoadRequested == 0) {
    LoadRequested = 1;
    Host::EffectLoadRequest(CurrentEffectHandle, load_flag);
  }
  if (FrameLoaded != 0) return 0;
  const int32_t s = Host::EffectLoadState(CurrentEffectHandle);
  // Zero and negative load states both count as still waiting.
  if (s < 1) return 1;
  FrameLoaded = 1;
  return s;
}

int StartupWaitWith(int32_t load_flag) {
  const int32_t r = Host::SceneIsRunning();
  if (r == 0) return 0;
  const int latched = StartupLatches(load_flag);
  return latched != 0 ? latched : r;
}

// The head of both draw routines.
void DrawHead() {
  // EffectPppManager has to be current, and the matrices fresh, before the effect's own routines
  // or table callbacks run.
  PppMakeCurrent(&EffectPppManager);
  Host::CameraGetProjectionMatrix(ProjectionMatrix);
  Host::CameraGetViewMatrix(ViewMatrix);
  *PppStepState = PppStepBuffer;
}

}  // namespace

int FrameStartupWait() { return StartupWaitWith(0); }
int FrameStartupWaitAlt() { return StartupWaitWith(1); }

int FrameStartupWaitNoScene() {
  const int latched = StartupLatches(0);
  return latched != 0 ? latched : 1;
}

int WorkAreaFreeEnd() {
  Host::WorkAreaFree(FrameWorkArea);
  return 1;
}

int ExtraActorEndWith(void* actor) {
  Host::ActorRestore(actor);
  Host::ExtraResourceReleasePart(kExtraActorResource, 1);
  Host::WorkAreaFree(FrameWorkArea);
  return 1;
}

int StaticInstanceEndWith(void* record) {
  // The release is made with the manager that the effect's instances belong to as the current one.
  PppMakeCurrent(&EffectPppManager);
  Host::PppInstanceRelease(record);
  return 0;
}

int FrameSignalDrawWith(const FrameSignalForm& form) {
  if (FrameLoaded == 0) return 0;
  DrawHead();
  if (form.copyFrom != nullptr && form.copyTo != nullptr) *form.copyTo = *form.copyFrom;
  // The two signals are tested separately, so when both hold in one call the last frame is run
  // first and the finish routine follows.
  if (Host::EffectSignalTest(0) != 0 && form.frame != nullptr) form.frame();
  if (Host::EffectSignalTest(1) != 0) {
    if (form.finish != nullptr) form.finish();
    Host::EffectReportFinished(CurrentEffectHandle);
    return 1;
  }
  FrameDrawCount += 1;
  return 1;
}

int FrameTableDrawWith(const FrameTableForm& form) {
  if (FrameLoaded == 0) return 0;
  *HostPauseFlag = Host::SceneIsRunning() == 0 ? 1 : 0;
  DrawHead();
  if (TimedCallbackStep(form.state) == 0) {
    Host::EffectReportFinished(CurrentEffectHandle);
    return 1;
  }
  // Reads the frame number after the step above, so the sound depends on the table having just
  // arrived at that frame.
  if (form.state->frame == kTableSoundFrame) Host::SoundPlayAt(*form.soundItem, form.position, 256);
  FrameDrawCount += 1;
  return 1;
}

int FrameTableStartWith(EffectHandle handle, const FrameTableStartForm& form) {
  CurrentEffectHandle = handle;
  void* package = ThisEffect.package;
  PppWorkBuffer = form.managerBuffer;
  // Only stored here; DrawHead publishes it on each draw.
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(form.stepRecord));
  Host::ResourcePackagePrepare(package);
  // The same group that StartupLatches polls, which is how the wait learns that this load is done.
  Host::ResourceLoadRange(package, 0, 1000, kFrameResourceGroup);
  PppManager& m = EffectPppManager;
  // The set comes out of the loaded package and must be bound to the program table before the
  // manager is initialised on it.
  m.programSet = Host::ResourceGetItem(package, 8, 0);
  PppTableBind(m.programSet, ThisEffect.pppTable, 0);
  Host::PppManagerInit(&m, m.programSet, form.managerBuffer, kFrameManagerBufferSize);
  // Without a program set the three manager words are left as PppManagerInit made them.
  if (const ProgramSetHead* set = static_cast<const ProgramSetHead*>(m.programSet)) {
    for (int i = 0; i < 3; ++i)
      m.hostWords[kPppManagerModelWord + i] =
          static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Host::HandleResolve(static_cast<int32_t>(set->managerHandles[i]))));
  }
  TimedCallbackSetup(&GlobalTimedCallbacks, form.rows, 1);
  return 1;
}
