// The start of the breaking model effects, also the start of effect 0511:
// the standard start with the member's two packages, the first loaded and
// registered, the second only registered.
#include "effects/families/breaking_model/breaking_model.h"

#include "frame/lifecycle.h"

extern "C" EffectOverlayTable EffectOverlay;

int BreakingEffectStart(EffectHandle handle) {
  // A play after an earlier one in the same load starts from the start-up
  // wait again: the earlier play left its phase routines in words 3 and 4.
  EffectOverlay.CalcRoutine = &StubReturnZero;
  EffectOverlay.DrawRoutine = &StartupWait;
  StandardStartBegin(handle, true);
  PackageHandOver(kBreakingModelForm.mainPackage, 1);
  PackageHandOverRegisterOnly(kBreakingModelForm.cuePackage, 1);
  StandardStartFinish();
  return 0;
}

