/*
 * Exports one C-linkage function that returns the constant 3.
 */
#include "common.h"
extern "C" __declspec(dllexport) int ThirdExport() { return 3; }
