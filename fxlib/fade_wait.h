// The screen fade wait: script natives that darken the screen over 10 frames,
// ask the host to handle a request for the caster and wait for its answer,
// brighten the screen over 10 frames and keep the value the host gives for
// the first target. A script uses them in this order: opcode 7 FadeWaitStart,
// opcode 8 FadeWaitStep, opcode 7 FadeWaitEnd, opcode 49 FadeWaitFailed.
#pragma once

#include <stdint.h>

struct ScriptContext;

struct FadeWaitState {
  int32_t n;            // fade step: 10 no darkening, 0 full darkening
  int32_t state;        // 0 darkening, 1 waiting for the host, 2 brightening, 3 done
  int32_t overlayFlag;  // 1 once the draw hook has announced the overlay
  int32_t hook;         // draw hook registration, -1 when none
  int32_t result;       // the host's value read by FadeWaitEnd
};

extern FadeWaitState FadeWait;

int FadeWaitStart(ScriptContext* context);
int FadeWaitStep(ScriptContext* context);
int FadeWaitEnd(ScriptContext* context);
int FadeWaitFailed(ScriptContext* context);
// The draw hook.
int FadeWaitDraw();
