// The host caster action a member starts on the caster and releases later.
#pragma once

#include <stdint.h>

constexpr int32_t kNoCasterActionHandle = -1;

// CasterActionStart(caster, 0, 0, 0, 0, 0, 0): its handle as a word.
int32_t CasterActionBegin();
// CasterActionRelease of the handle; the handle becomes kNoCasterActionHandle.
void CasterActionFinish(int32_t* handle);
