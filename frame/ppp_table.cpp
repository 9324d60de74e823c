/*
 * Fetches a program set, binds its particle-program table, then initialises the manager on it.
 */
#include "frame/ppp_table.h"

#include "frame/frame.h"

void PppTableBind(void* program_set, PppEntry* table, int32_t flag) {
  HostLock lock;
  Host::ProgramSetBind(program_set, static_cast<void*>(table), flag);
}

void* PppBindProgramSet(void* package, int32_t index, PppEntry* table, void* manager, void* buffer,
                        int32_t buffer_size, int32_t flag) {
  void* set = Host::ResourceGetItem(package, 8, index);
  // The lock covers only this step; its old value is back before PppManagerInit runs.
  PppTableBind(set, table, flag);
  Host::PppManagerInit(manager, set, buffer, buffer_size);
  return set;
}
