// Vector, matrix, angle and random routines, computed exactly.
//
// Conventions: vectors are four floats; matrices are 4 x 4 floats stored by
// rows with row 3 the translation, and points are row vectors (p' = p M), so
// MatMultiply(out, a, b) = a b applies a first. MatRotateX/Y/Z(out, in, r) =
// in R: the rotation applies after what `in` does. Lengths, dots, crosses and
// normalisation use x, y and z; w is copied from the input (0 for a cross).
// The host's random routines draw from one generator seeded by the world.
#include <cmath>
#include <cstring>
#include <random>

#include "host/test_host.h"

namespace host {
namespace {

using V4 = float[4];
using M16 = float[16];

// The product is built in a local array and copied out last, so `out` may be the same matrix as
// `a` or `b`. The rotation and translation models and MatMultiply in place depend on this.
void Mul(float out[16], const float a[16], const float b[16]) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
      r[4 * i + j] = s;
    }
  std::memcpy(out, r, sizeof r);
}

void Rotation(float out[16], int axis, float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The two axes follow `axis` cyclically: axis 2 (z) gives a = 0 and b = 1. A quarter turn about
  // z then takes the row vector (1, 0, 0) to (c, s, 0) = (0, 1, 0).
  int a = (axis + 1) % 3, b = (axis + 2) % 3;  // the plane the rotation turns
  m[4 * a + a] = c;
  m[4 * a + b] = s;
  m[4 * b + a] = -s;
  m[4 * b + b] = c;
  std::memcpy(out, m, sizeof m);
}

float Len3(const float v[4]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

float Wrap(float r) {
  const float two_pi = static_cast<float>(2.0 * M_PI), pi = static_cast<float>(M_PI);
  while (r > pi) r -= two_pi;
  while (r < -pi) r += two_pi;
  return r;
}

}  // namespace

void InstallMathModels(TestHost& h) {
  // One generator is shared by all random models, which keep it alive through their captured
  // pointers. Each draw advances it, so the order of random calls decides the values, and the same
  // seed with the same calls repeats them.
  auto rng = std::make_shared<std::mt19937>(h.world().seed);
  // Dropping 8 of the 32 bits leaves 24, which a float holds exactly. The largest result is
  // 16777215 / 16777216, so rounding can never produce 1.0.
  auto unit = [rng] { return static_cast<float>((*rng)() >> 8) / 16777216.0f; };  // [0, 1)

  // Registers a component-wise operation on two vectors, w included. `h` is used during
  // installation only; the stored model captures just `op`. The result goes through `r`, so the
  // output may overlap an input.
  auto vec3 = [&h](const char* name, auto op) {
    h.SetModel(name, [op](Call& c) {
      float r[4];
      const float* a = c.P<float>(1);
      const float* b = c.P<float>(2);
      for (int i = 0; i < 4; ++i) r[i] = op(a[i], b[i]);
      std::memcpy(c.P<float>(0), r, sizeof r);
      return Result::None();
    });
  };
  vec3("VecAdd", [](float a, float b) { return a + b; });
  vec3("VecSub", [](float a, float b) { return a - b; });
  vec3("VecMul", [](float a, float b) { return a * b; });
  h.SetModel("VecCopy", [](Call& c) {
    std::memmove(c.P<float>(0), c.P<float>(1), 16);
    return Result::None();
  });
  // Like vec3, but the second operand is one float applied to all four components, w included. A
  // division by 0 is not caught and gives infinities or NaN.
  auto scaled = [&h](const char* name, auto op) {
    h.SetModel(name, [op](Call& c) {
      const float* v = c.P<float>(1);
      float s = c.F(2), r[4];
      for (int i = 0; i < 4; ++i) r[i] = op(v[i], s);
      std::memcpy(c.P<float>(0), r, sizeof r);
      return Result::None();
    });
  };
  scaled("VecScale", [](float v, float s) { return v * s; });
  scaled("VecDivide", [](float v, float s) { return v / s; });
  scaled("VecSetLength", [](float v, float s) { return v / s; });
  h.SetModel("VecLerp", [](Call& c) {
    const float *a = c.P<float>(1), *b = c.P<float>(2);
    float t = c.F(3), r[4];
    // t is the weight of the first vector: t = 1 gives a and t = 0 gives b. With a = 10, b = 20
    // and t = 0.25 the result is 2.5 + 15 = 17.5. All four components blend, and t is not clamped.
    for (int i = 0; i < 4; ++i) r[i] = a[i] * t + b[i] * (1.0f - t);
    std::memcpy(c.P<float>(0), r, sizeof r);
    return Result::None();
  });
  auto transform = [](Call& c) {
    const float* m = c.P<float>(1);
    const float* v = c.P<float>(2);
    float r[4];
    // The input's own w scales the translation row, for VecTransformPoint too: w = 1 moves the
    // point, w = 0 leaves the translation out.
    for (int j = 0; j < 4; ++j) r[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
    std::memcpy(c.P<float>(0), r, sizeof r);
    return Result::None();
  };
  h.SetModel("VecTransform", transform);
  h.SetModel("VecTransformPoint", transform);
  auto normalize = [](float* out, const float* v) {
    float len = Len3(v), r[4] = {v[0], v[1], v[2], v[3]};
    // A zero vector is copied unchanged and its length returned as 0, which avoids a division by
    // zero. The length is taken before the output is written, so VecNormalizeInPlace can pass one
    // vector as both.
    if (len > 0.0f)
      for (int i = 0; i < 3; ++i) r[i] = v[i] / len;
    std::memcpy(out, r, sizeof r);
    return len;
  };
  h.SetModel("VecNormalize", [normalize](Call& c) {
    normalize(c.P<float>(0), c.P<float>(1));
    return Result::None();
  });
  h.SetModel("VecNormalizeInPlace", [normalize](Call& c) {
    normalize(c.P<float>(0), c.P<float>(0));
    return Result::None();
  });
  h.SetModel("VecNormalizeLength", [normalize](Call& c) {
    return Result::Float(normalize(c.P<float>(0), c.P<float>(1)));
  });
  h.SetModel("VecLength", [](Call& c) { return Result::Float(Len3(c.P<float>(0))); });
  h.SetModel("VecDot", [](Call& c) {
    const float *a = c.P<float>(0), *b = c.P<float>(1);
    return Result::Float(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
  });
  h.SetModel("VecCross", [](Call& c) {
    const float *a = c.P<float>(1), *b = c.P<float>(2);
    float r[4] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f};
    std::memcpy(c.P<float>(0), r, sizeof r);
    return Result::None();
  });

  h.SetModel("MatIdentity", [](Call& c) {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(c.P<float>(0), m, sizeof m);
    return Result::None();
  });
  h.SetModel("MatCopy", [](Call& c) {
    std::memmove(c.P<float>(0), c.P<float>(1), 64);
    return Result::None();
  });
  auto multiply = [](Call& c) {
    Mul(c.P<float>(0), c.P<float>(1), c.P<float>(2));
    return Result::None();
  };
  h.SetModel("MatMultiply", multiply);
  // The affine form runs the full 4 x 4 product as well, so the fourth column is computed and not
  // assumed.
  h.SetModel("MatMultiplyAffine", multiply);
  h.SetModel("MatTranspose", [](Call& c) {
    const float* in = c.P<float>(1);
    float r[16];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) r[4 * j + i] = in[4 * i + j];
    std::memcpy(c.P<float>(0), r, sizeof r);
    return Result::None();
  });
  for (int axis = 0; axis < 3; ++axis) {
    const char* names[] = {"MatRotateX", "MatRotateY", "MatRotateZ"};
    h.SetModel(names[axis], [axis](Call& c) {
      float r[16];
      Rotation(r, axis, c.F(2));
      Mul(c.P<float>(0), c.P<float>(1), r);
      return Result::None();
    });
  }
  h.SetModel("MatTranslate", [](Call& c) {
    const float* p = c.P<float>(2);
    float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p[0], p[1], p[2], 1};
    // The translation is the right-hand factor, so it applies after `in`. With an input
    // translation of (1, 2, 3) and p = (10, 0, 0), row 3 becomes (11, 2, 3).
    Mul(c.P<float>(0), c.P<float>(1), t);
    return Result::None();
  });

  h.SetModel("MathDegToRad", [](Call& c) { return Result::Float(c.F(0) * static_cast<float>(M_PI / 180.0)); });
  h.SetModel("AngleWrap", [](Call& c) { return Result::Float(Wrap(c.F(0))); });
  // The difference is wrapped, so it takes the short way round: 3.0 - (-3.0) = 6.0 becomes about
  // -0.283.
  h.SetModel("AngleDifference", [](Call& c) { return Result::Float(Wrap(c.F(0) - c.F(1))); });
  // Mode 1 eases with a quarter sine (a at t = 0, b at t = 1, back at a at
  // t = 2), unless the world asks for the plain line; other modes are linear.
  h.SetModel("MathInterpolate", [&h](Call& c) {
    float t = c.F(2);
    // From 0 to 10 at t = 0.5, the ease gives 10 * sin(0.785) = 7.07, while the line gives 5. t is
    // not clamped in either case.
    if (c.I(3) == 1 && h.world().task_interpolate_ease) t = std::sin(t * 1.5707964f);
    return Result::Float(c.F(0) + (c.F(1) - c.F(0)) * t);
  });

  // Ranges of the four float draws: 1 to 2 here, 0 to 1 for RandomFloatTo, -s to s for
  // RandomFloatScaled and 0 to s for RandomFloatUpTo. For a positive s, the upper end is not meant
  // to be reached, as unit() stays below 1.
  h.SetModel("RandomFloat", [unit](Call&) { return Result::Float(1.0f + unit()); });
  h.SetModel("RandomFloatTo", [unit](Call&) { return Result::Float(unit()); });
  h.SetModel("RandomFloatScaled", [unit](Call& c) { return Result::Float((unit() * 2.0f - 1.0f) * c.F(0)); });
  h.SetModel("RandomFloatUpTo", [unit](Call& c) { return Result::Float(unit() * c.F(0)); });
  // Keeps the low 15 bits, so the result runs from 0 to 32767 and is never negative.
  h.SetModel("RandomInt", [rng](Call&) { return Result::Int(static_cast<int32_t>((*rng)() & 0x7fff)); });
}

}  // namespace host
