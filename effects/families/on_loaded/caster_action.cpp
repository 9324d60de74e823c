/*
 * Starts a host action on the battle's caster and, on release, overwrites the stored handle with
 * the no-handle value.
 */
#include "effects/families/on_loaded/caster_action.h"

#include "frame/host_table.h"
#include "fxlib/battle_context.h"

int32_t CasterActionBegin() {
  return static_cast<int32_t>(
      reinterpret_cast<uintptr_t>(Host::CasterActionStart(Battle.casterObject, 0, 0, 0, 0, 0, 0)));
}

void CasterActionFinish(int32_t* handle) {
  Host::CasterActionRelease(*handle);
  *handle = kNoCasterActionHandle;
}
