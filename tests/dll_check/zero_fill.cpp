#include "common.h"
// 128 KB of zeros with one byte set: initialised data that the file holds.
char Filled[128 * 1024] = {1};
