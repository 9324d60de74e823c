// The C library's double-precision routines, the only maths plug-in code
// uses: both builds link the same routines, so they compute the same bits.
#pragma once

extern "C" {
#if defined(_WIN32)
#define FRAME_CRT_IMPORT __declspec(dllimport)
#else
#define FRAME_CRT_IMPORT
#endif
FRAME_CRT_IMPORT double sqrt(double);
FRAME_CRT_IMPORT double sin(double);
FRAME_CRT_IMPORT double cos(double);
FRAME_CRT_IMPORT double atan2(double, double);
FRAME_CRT_IMPORT int rand(void);
}

inline float FSqrt(float x) { return static_cast<float>(sqrt(static_cast<double>(x))); }
inline float FSin(float x) { return static_cast<float>(sin(static_cast<double>(x))); }
inline float FCos(float x) { return static_cast<float>(cos(static_cast<double>(x))); }
inline float FAtan2(float y, float x) {
  return static_cast<float>(atan2(static_cast<double>(y), static_cast<double>(x)));
}
