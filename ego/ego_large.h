// The large-character test of the Ego effects: whether the host's character
// is one the effects treat as large, by its kind or by the host's flag.
#pragma once

#include <stdint.h>

// 1 for a character the effects treat as large: one of the large kinds, or
// the host's large flag.
int32_t CharacterIsLarge(int32_t character);
