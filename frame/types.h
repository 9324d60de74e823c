// Plain records shared by all plug-in code.
#pragma once

#include <stdint.h>

struct Vec4 {
  float x, y, z, w;
};
static_assert(sizeof(Vec4) == 16);

// 4 x 4 floats stored by rows; row 3 is the translation.
struct Mat4 {
  float m[16];
};
static_assert(sizeof(Mat4) == 64);

// The host's handle of a running effect, passed to the start routine.
using EffectHandle = int32_t;
