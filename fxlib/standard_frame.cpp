/*
 * Carries an effect through one play: start, wait for loading, per-frame phases, end. The start
 * saves the host's render state and resets the task pool; the wait then sits in the overlay's draw
 * word, polls the load and finally puts the phase routines in its place. From there the pool's
 * tasks do the work, among them an end watcher that reports the finish to the host. The end
 * routine writes back what the start saved, so it relies on a start having run before it.
 */
#include "fxlib/standard_frame.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/lifecycle.h"
#include "frame/overlay.h"
#include "fxlib/battle_context.h"
#include "fxlib/command_list.h"
#include "fxlib/effect.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_update.h"
#include "fxlib/script.h"
#include "fxlib/tracked_list.h"

extern "C" EffectOverlayTable EffectOverlay;

constinit EffectHandle CurrentEffectHandle = 0;
constinit int32_t LoadRequested = 0;
constinit RenderStateBlock SavedRenderState = {};
constinit ScreenOffset ScreenShake = {};
constinit int32_t EffectDoneFlag = 0;

void StandardStartBegin(EffectHandle handle, bool battle_context) {
  // Kept because the waits and end watchers take no handle of their own.
  CurrentEffectHandle = handle;
  if (battle_context) BattleContextSetup(handle);
  Host::ColorFactorsGet(&SavedRenderState.colorFactors);
  Host::RenderColorGet(SavedRenderState.renderColor);
  Host::AmbientColorGet(SavedRenderState.ambient);
  SavedRenderState.screenLevel = Host::ScreenGetLevel();
  TaskPoolInit();
  TrackedRingClear();
  Host::EffectConfigure(0x3400, 0x800);
}

void StandardStartBeginAgain(EffectHandle handle, int (*wait)()) {
  // The stub keeps a PhaseCalc left by an earlier play from running tasks while the new play is
  // still loading.
  EffectOverlay.CalcRoutine = &StubReturnZero;
  EffectOverlay.DrawRoutine = wait;
  StandardStartBegin(handle, true);
}

void StandardStartFinish() {
  // A LoadRequested left at 1 would keep the wait from sending this play's request, and an old
  // EffectDoneFlag would let StandardEndWatch report the end as soon as no instance is live.
  LoadRequested = 0;
  EffectDoneFlag = 0;
  ScreenShake = ScreenOffset{};
}

namespace {

constexpr int kResourceGroup = 1;
constexpr int32_t kExtraResource = 12312;

struct StartForm {
  bool battleContext;
  bool soundBank;
};

int StartWith(EffectHandle handle, StartForm form) {
  StandardStartBegin(handle, form.battleContext);
  PackageHandOver(ThisEffect.package, kResourceGroup);
  if (form.soundBank) Host::SoundBankLoad(Host::ResourceGetItem(ThisEffect.package, 6, 1), 0, 1);
  StandardStartFinish();
  return 0;
}

int EndWith(int sound_stops) {
  Host::ColorFactorsSet(&SavedRenderState.colorFactors);
  Host::RenderColorSet(SavedRenderState.renderColor);
  Host::AmbientColorSet(SavedRenderState.ambient);
  Host::SceneFlagsClear(4);
  // The start saves no colour scale, so this one goes back to a fixed 1 and not to a stored value.
  Vec4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  ColorScaleSet(&one);
  Host::ScreenSetLevel(SavedRenderState.screenLevel);
  Host::EffectScalarSet(0);
  Host::ScreenShakeSet(0.0f, 0.0f);
  // The group is tested anew on each pass, so the second stop of StandardEndUnbind is sent only if
  // the group is still busy after the first.
  for (int i = 0; i < sound_stops; ++i)
    if (Host::SoundGroupBusy(1) != 0) Host::SoundGroupStop(1);
  return 0;
}

constexpr int32_t kNoExtraResource = 0;

struct WaitForm {
  int32_t loadFlag;
  int32_t extraResource;  // waited for with its part 1; kNoExtraResource: none
};

int WaitWith(WaitForm form) {
  if (Host::ResourceGroupBusy(kResourceGroup) != 0) return 0;
  if (form.extraResource != kNoExtraResource) {
    if (Host::ExtraResourceIsLoading(form.extraResource) != 0) return 0;
    if (Host::ExtraResourceIsLoadingPart(form.extraResource, 1) != 0) return 0;
  }
  // The wait is called over and over, but the request goes out once per play; later calls only
  // poll the state.
  if (LoadRequested == 0) {
    Host::EffectLoadRequest(CurrentEffectHandle, form.loadFlag);
    LoadRequested = 1;
  }
  if (Host::EffectLoadState(CurrentEffectHandle) >= 1) {
    // Runs before the switch, so the tasks it appends are in the pool when the phase routines
    // first run. Once the draw word has changed, the wait is no longer called through it, which
    // keeps this to one call per play.
    if (ThisEffect.onLoaded != nullptr) ThisEffect.onLoaded();
    EffectOverlay.CalcRoutine = &PhaseCalc;
    EffectOverlay.DrawRoutine = &PhaseDraw;
  }
  return 0;
}

void ToCountdown(TaskNode* node) {
  node->data = 3;
  node->owner->callback = &EndNoticeCountdown;
}

}  // namespace

int StandardStart(EffectHandle handle) { return StartWith(handle, {true, false}); }
int StandardStartPlain(EffectHandle handle) { return StartWith(handle, {false, false}); }
int StandardStartWithSound(EffectHandle handle) { return StartWith(handle, {true, true}); }

int StandardEnd() { return EndWith(0); }
int StandardEndWithSound() { return EndWith(1); }
int StandardEndUnbind() { return EndWith(2); }

int StartupWait() { return WaitWith({0, kNoExtraResource}); }
int StartupWaitAlt() { return WaitWith({1, kNoExtraResource}); }
int StartupWaitExtra() { return WaitWith({0, kExtraResource}); }
int StartupWaitForExtra(int32_t resource) { return WaitWith({0, resource}); }
int StartupWaitForExtraAlt(int32_t resource) { return WaitWith({1, resource}); }

int PhaseCalc() {
  // Cleared before the tasks run, so a frame in which no task sets an offset sends 0, 0 and the
  // screen comes to rest.
  ScreenShake = ScreenOffset{};
  TaskRunPhase(1);
  Host::ScreenShakeSet(ScreenShake.x, ScreenShake.y);
  return 0;
}

int PhaseDraw() {
  TaskRunPhase(0);
  TaskRunPhase(2);
  return 0;
}

void EndWatchScript(TaskNode* node) {
  const int script = ScriptVmRunGlobal();
  // Both results are fetched before the test: joining the calls with && would leave the instances
  // without updates until the script had ended.
  const int ppp = PppUpdateAll();
  if (script == 1 && ppp == 1) ToCountdown(node);
}

void EndWatchCommandList(TaskNode* node) {
  const int list = CommandListStepGlobal();
  const int ppp = PppUpdateAll();
  if (list == 1 && ppp == 1) ToCountdown(node);
}

void EndWatchPpp(TaskNode* node) {
  if (PppUpdateAll() == 1) ToCountdown(node);
}

void EndNoticeCountdown(TaskNode* node) {
  // From data 3, three passes count down to 0 and the fourth reports. The node is not freed, so
  // the report repeats on each later pass.
  if (static_cast<int32_t>(node->data) > 0) {
    node->data -= 1;
    return;
  }
  Host::EffectReportFinished(CurrentEffectHandle);
}

void StandardEndWatch(TaskNode*) { StandardEndWatchFor(EffectDoneFlag); }

bool StandardEndWatchFor(const int32_t& done) {
  // PppUpdateAll stands first so that the instances are updated on every pass, even while the done
  // flag is unset.
  if (PppUpdateAll() != 1 || done != 1) return false;
  Host::EffectReportFinished(CurrentEffectHandle);
  return true;
}

void TimelineDone(TaskNode* node) {
  EffectDoneFlag = 1;
  TaskFree(node);
}
