/*
 * Darkens the screen, hands the host a request for the caster, waits for its answer and brightens
 * the screen again. FadeWaitStep moves the shared FadeWait record through its states, while the
 * draw hook added by FadeWaitStart only reads n to pick the darkness, so the script and drawing
 * sides meet in that record alone. FadeWaitEnd has to run before FadeWaitFailed, which tests the
 * result it stores.
 */
#include "fxlib/fade_wait.h"

#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/script.h"
#include "fxlib/standard_frame.h"

constinit FadeWaitState FadeWait = {10, 3, 0, -1, 0};

namespace {
constexpr int32_t kSteps = 10;
}

int FadeWaitStart(ScriptContext*) {
  FadeWait.n = kSteps;
  FadeWait.state = 0;
  FadeWait.overlayFlag = 0;
  FadeWait.hook = Host::DrawHookAdd(reinterpret_cast<void*>(&FadeWaitDraw), 0, 0, 0);
  return 0;
}

int FadeWaitDraw() {
  if (FadeWait.overlayFlag == 0) {
    Host::ScreenSetOverlayActive(1);
    FadeWait.overlayFlag = 1;
  }
  Host::ScreenPassBegin(1);
  // Halfway, at n = 5, alpha is 32 / 128 = 0.25 and the fade level below is 64; at n = 0 they
  // reach 0.5 and 128.
  const float a = static_cast<float>(((kSteps - FadeWait.n) * 64) / kSteps) * 0.0078125f;
  Host::ScreenFadeRect(0.0f, 0.0f, 0.0f, a, 0x44);
  Host::ScreenSetFadeLevel(((kSteps - FadeWait.n) * 128) / kSteps);
  return 0;
}

int FadeWaitStep(ScriptContext* context) {
  switch (FadeWait.state) {
    case 0:
      FadeWait.n -= 1;
      if (FadeWait.n > 0) return 0;
      Host::HostRequestBegin(Battle.caster, 0);
      FadeWait.state = 1;
      return 0;
    case 1:
      // A negative poll result means no answer yet, so the screen stays fully dark with n at 0.
      if (Host::HostRequestPoll(Battle.caster) >= 0) {
        FadeWait.n = 0;
        FadeWait.state = 2;
      }
      return 0;
    case 2:
      FadeWait.n += 1;
      if (FadeWait.n < kSteps) return 0;
      Host::ScreenSetFadeLevel(-1);
      FadeWait.state = 3;
      context->state = kScriptRunning;
      return 0;
    default:
      return 0;
  }
}

int FadeWaitEnd(ScriptContext*) {
  Host::ScreenSetOverlayActive(0);
  // A hook that was never added (or is gone already) is not removed again.
  if (FadeWait.hook != -1) Host::DrawHookRemove(FadeWait.hook);
  FadeWait.hook = -1;
  FadeWait.result = Host::EffectGetTargetValue(CurrentEffectHandle, BattleContextActorIndex(0));
  return 0;
}

int FadeWaitFailed(ScriptContext*) { return FadeWait.result == 0 ? 1 : 0; }
