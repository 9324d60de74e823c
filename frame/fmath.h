// The C library's double-precision routines, the only maths plug-in code
// uses: both builds link the same routines, so they compute the same bits.
#pragma once

// Declared as the C library's own headers declare them on Linux (which
// promise they throw nothing), so that either may come first. On Windows the
// routines are imported from the C runtime DLL: its headers come first, so
// that the import attribute given here is the one that holds whatever a file
// includes later (a later declaration without it would drop it, and calls
// would go to the import table's slot as if it were code).
#if defined(_WIN32)
#include <math.h>
#include <stdlib.h>
#endif
extern "C" {
#if defined(_WIN32)
#define FRAME_CRT_IMPORT __declspec(dllimport)
#define FRAME_CRT_NOTHROW
#else
#define FRAME_CRT_IMPORT
#define FRAME_CRT_NOTHROW noexcept
#endif
FRAME_CRT_IMPORT double sqrt(double) FRAME_CRT_NOTHROW;
FRAME_CRT_IMPORT double sin(double) FRAME_CRT_NOTHROW;
FRAME_CRT_IMPORT double cos(double) FRAME_CRT_NOTHROW;
FRAME_CRT_IMPORT double atan2(double, double) FRAME_CRT_NOTHROW;
FRAME_CRT_IMPORT int rand(void) FRAME_CRT_NOTHROW;
}

// Pi and the angles made from it, each the float nearest to its value; the
// double where a computation runs in doubles.
inline constexpr double kPiDouble = 3.14159265358979323846;
inline constexpr float kPi = 3.14159265f;
inline constexpr float kTwoPi = 6.28318531f;
inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kThreeHalfPi = 4.71238899f;
static_assert(kPi == static_cast<float>(kPiDouble) && kTwoPi == 2.0f * kPi && kHalfPi == kPi / 2.0f);
static_assert(kThreeHalfPi == static_cast<float>(1.5 * kPiDouble));

// An angle brought into [-pi, pi] by one addition or subtraction of 2 pi, as
// the sum or difference of two angles in that range needs.
inline constexpr float WrapAngleOnce(float a) { return a > kPi ? a - kTwoPi : a < -kPi ? a + kTwoPi : a; }

// The end angle `to` of a turn from `from` (both in [-pi, pi]) moved by 2 pi
// when the other way round is shorter, so that a blend of the two goes the
// short way; half a turn either way stays as it is.
inline constexpr float ShortWayEnd(float from, float to) {
  if (from < 0.0f && to > 0.0f && to - from > kPi) return to - kTwoPi;
  if (from >= 0.0f && to < 0.0f && from - to > kPi) return to + kTwoPi;
  return to;
}

inline float FSqrt(float x) { return static_cast<float>(sqrt(static_cast<double>(x))); }
inline float FSin(float x) { return static_cast<float>(sin(static_cast<double>(x))); }
inline float FCos(float x) { return static_cast<float>(cos(static_cast<double>(x))); }
inline float FAtan2(float y, float x) {
  return static_cast<float>(atan2(static_cast<double>(y), static_cast<double>(x)));
}
