// Small host-call wrappers shared by many effects.
#pragma once

#include <stdint.h>

// Starts a particle program in an instance record with the host lock int at 1;
// the caller has made its manager current.
void PppStart(void* instance, int32_t work_size, void* program, int32_t mode);

// A battle character's height as a float.
float FrameCharacterHeight(int32_t character);

// Hands a format and its argument list to the host's debug print; no
// formatting happens in the plug-in.
void DebugPrint(const char* format, ...);
