/*
 * Adds an fopen import to the stub plug-in, kept referenced through a volatile pointer.
 */
#include "common.h"
extern "C" __declspec(dllimport) void* fopen(const char*, const char*);
void* Opener() { return fopen("x", "r"); }
void* (*volatile KeepOpener)() = &Opener;
