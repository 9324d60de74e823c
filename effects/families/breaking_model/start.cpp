// The start of the breaking model effects, also the start of effect 0511:
// the standard start with the member's two packages, the first loaded and
// registered, the second only registered.
#include "effects/families/breaking_model/breaking_model.h"

#include "frame/lifecycle.h"

int BreakingEffectStart(EffectHandle handle) {
  StandardStartBeginAgain(handle);
  PackageHandOver(kBreakingModelForm.mainPackage, 1);
  PackageHandOverRegisterOnly(kBreakingModelForm.cuePackage, 1);
  StandardStartFinish();
  return 0;
}

