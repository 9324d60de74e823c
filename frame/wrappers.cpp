/*
 * Passes small requests on to the host, holding a lock around the particle start and packing
 * variadic arguments for the debug print.
 */
#include "frame/wrappers.h"

#include "frame/frame.h"

void PppStart(void* instance, int32_t work_size, void* program, int32_t mode) {
  // Held until the function returns.
  HostLock lock;
  Host::PppInstanceStart(instance, work_size, program, mode, 0);
}

float FrameCharacterHeight(int32_t character) { return Host::CharacterGetHeight(character); }

void DebugPrint(const char* format, ...) {
  __builtin_va_list args;
  __builtin_va_start(args, format);
  Host::DebugVPrint(format, static_cast<void*>(args));
  __builtin_va_end(args);
}
