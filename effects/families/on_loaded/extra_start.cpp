/*
 * Splits the standard start so that the extra resources load after it begins and before the
 * package hand-over; a count of zero loads none.
 */
#include "effects/families/on_loaded/extra_start.h"

#include "frame/host_table.h"
#include "frame/lifecycle.h"
#include "fxlib/effect.h"
#include "fxlib/standard_frame.h"

int StartWithExtras(EffectHandle handle, const int32_t* ids, int count) {
  StandardStartBegin(handle, true);
  for (int i = 0; i < count; ++i) {
    Host::ExtraResourceLoad(ids[i]);
    Host::ExtraResourceLoadPart(ids[i], 1);
  }
  PackageHandOver(ThisEffect.package, 1);
  StandardStartFinish();
  return 0;
}
