#include "host/domains/maths/maths.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "frame/fmath.h"

namespace host {
namespace {

using R = Routine;

// What the loops below index: a view's floats copied out in one read, a
// host array itself (loops over plain arrays the compiler vectorizes).
template <class V>
decltype(auto) Indexed(const V& v) {
  if constexpr (requires { v.Load(); })
    return v.Load();
  else
    return (v);
}

// The helpers read a host array or a view of plug-in memory alike, and
// answer what the model stores: in-place calls read everything first.
template <class V>
float Len3(const V& v) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Into [-pi, pi].
float Wrap(float a) {
  if (!std::isfinite(a)) return a;
  while (a > kPi) a -= kTwoPi;
  while (a < -kPi) a += kTwoPi;
  return a;
}

// v / |v| over x, y and z, w copied; *length its length.
template <class V>
std::array<float, 4> Normalized(const V& v, float* length) {
  const float len = Len3(v);
  std::array<float, 4> r = {v[0], v[1], v[2], v[3]};
  if (len > 0.0f)
    for (int i = 0; i < 3; ++i) r[i] = v[i] / len;
  *length = len;
  return r;
}
template <class O, class V>
float Normalize(const O& out, const V& v) {
  float len;
  out.Store(Normalized(v, &len));
  return len;
}

template <class M, class V>
std::array<float, 4> Transformed(const M& m0, const V& v0) {
  const auto& m = Indexed(m0);
  const auto& v = Indexed(v0);
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
  return std::to_array(r);
}

// Out of line, where the compiler vectorizes it as the loops stand.
template <class A, class B>
__attribute__((noinline)) std::array<float, 16> Product(const A& a0, const B& b0) {
  const auto& a = Indexed(a0);
  const auto& b = Indexed(b0);
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
      r[4 * i + j] = s;
    }
  return std::to_array(r);
}

std::array<float, 16> Rotation(int axis, float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  std::array<float, 16> m = kIdentityMatrix;
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;  // the plane the rotation turns
  m[4 * a + a] = c;
  m[4 * a + b] = s;
  m[4 * b + a] = -s;
  m[4 * b + b] = c;
  return m;
}

template <class V>
std::array<float, 16> FromAngles(const V& angles) {
  const std::array<float, 16> rx = Rotation(0, angles[0]), ry = Rotation(1, angles[1]), rz = Rotation(2, angles[2]);
  return Product(Product(rx, ry), rz);
}

// Multiplies p (a polynomial, lowest power first) by (t - root) / scale.
void MulLinear(std::vector<double>& p, double root, double scale) {
  std::vector<double> r(p.size() + 1, 0.0);
  for (size_t i = 0; i < p.size(); ++i) {
    r[i + 1] += p[i] / scale;
    r[i] -= p[i] * root / scale;
  }
  p = r;
}

}  // namespace

void MatMul(float out[16], const float a[16], const float b[16]) {
  const std::array<float, 16> r = Product(a, b);
  std::memcpy(out, r.data(), sizeof r);
}

void MatRotation(float out[16], int axis, float radians) {
  const std::array<float, 16> m = Rotation(axis, radians);
  std::memcpy(out, m.data(), sizeof m);
}

void MatFromAngles(float out[16], const float angles[3]) {
  const std::array<float, 16> r = FromAngles(angles);
  std::memcpy(out, r.data(), sizeof r);
}

float UnitAngle(int32_t units) { return static_cast<float>(units * (2.0 * kPiDouble / 65536.0)); }

void Maths::Install() {
  rng_ = std::make_unique<std::mt19937>(host().world().effect.seed);
  InstallVectors();
  InstallMatrices();
  InstallAngleMatrices();
  InstallAngles();
  InstallCurveTables();
  InstallRandom();
}

void Maths::InstallVectors() {
  auto each = [](const auto& out, const auto& a0, const auto& b0, auto op) {
    const auto& a = Indexed(a0);
    const auto& b = Indexed(b0);
    float r[4];
    for (int i = 0; i < 4; ++i) r[i] = op(a[i], b[i]);
    out.Store(r);
  };
  Own<R::VecAdd>([each](const args::VecAdd& a) { each(a.out, a.a, a.b, [](float x, float y) { return x + y; }); });
  Own<R::VecSub>([each](const args::VecSub& a) { each(a.out, a.a, a.b, [](float x, float y) { return x - y; }); });
  Own<R::VecMul>([each](const args::VecMul& a) { each(a.out, a.a, a.b, [](float x, float y) { return x * y; }); });
  Own<R::VecCopy>([](const args::VecCopy& a) { a.out.Store(a.v.Load()); });
  auto scaled = [](const auto& out, const auto& v0, float s, auto op) {
    const auto& v = Indexed(v0);
    float r[4];
    for (int i = 0; i < 4; ++i) r[i] = op(v[i], s);
    out.Store(r);
  };
  Own<R::VecScale>(
      [scaled](const args::VecScale& a) { scaled(a.out, a.v, a.s, [](float v, float s) { return v * s; }); });
  Own<R::VecDivide>(
      [scaled](const args::VecDivide& a) { scaled(a.out, a.in, a.s, [](float v, float s) { return v / s; }); });
  // It divides, despite its name.
  Own<R::VecSetLength>(
      [scaled](const args::VecSetLength& a) { scaled(a.out, a.v, a.length, [](float v, float s) { return v / s; }); });
  Own<R::VecLerp>([](const args::VecLerp& a) {
    const auto& x = Indexed(a.a);
    const auto& y = Indexed(a.b);
    float r[4];
    for (int i = 0; i < 4; ++i) r[i] = x[i] * a.t + y[i] * (1.0f - a.t);
    a.out.Store(r);
  });
  Own<R::VecTransform>([](const args::VecTransform& a) { a.out.Store(Transformed(a.m, a.v)); });
  Own<R::VecTransformPoint>([](const args::VecTransformPoint& a) { a.out.Store(Transformed(a.m, a.v)); });
  Own<R::VecNormalize>([](const args::VecNormalize& a) { Normalize(a.out, a.v); });
  Own<R::VecNormalizeInPlace>([](const args::VecNormalizeInPlace& a) { Normalize(a.v, a.v); });
  Own<R::VecNormalizeLength>([](const args::VecNormalizeLength& a) { return Normalize(a.out, a.v); });
  // out = v times s in x, y and z, w kept.
  Own<R::VecScaleBy>([](const args::VecScaleBy& a) {
    const float r[4] = {a.v[0] * a.s, a.v[1] * a.s, a.v[2] * a.s, a.v[3]};
    a.out.Store(r);
  });
  Own<R::VecLength>([](const args::VecLength& a) { return Len3(a.v); });
  Own<R::VecDot>([](const args::VecDot& a) { return a.a[0] * a.b[0] + a.a[1] * a.b[1] + a.a[2] * a.b[2]; });
  Own<R::VecCross>([](const args::VecCross& a) {
    const auto &u = a.a, &v = a.b;
    const float r[4] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0], 0.0f};
    a.out.Store(r);
  });
}

void Maths::InstallMatrices() {
  Own<R::MatIdentity>([](const args::MatIdentity& a) { a.out.Store(kIdentityMatrix); });
  Own<R::MatCopy>([](const args::MatCopy& a) { a.out.Store(a.in.Load()); });
  Own<R::MatMultiply>([](const args::MatMultiply& a) { a.out.Store(Product(a.a, a.b)); });
  Own<R::MatMultiplyAffine>([](const args::MatMultiplyAffine& a) { a.out.Store(Product(a.a, a.b)); });
  Own<R::MatTranspose>([](const args::MatTranspose& a) {
    float r[16];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) r[4 * j + i] = a.in[4 * i + j];
    a.out.Store(r);
  });
  auto rotate = [](const auto& in, int axis, float radians) { return Product(in, Rotation(axis, radians)); };
  Own<R::MatRotateX>([rotate](const args::MatRotateX& a) { a.out.Store(rotate(a.in, 0, a.radians)); });
  Own<R::MatRotateY>([rotate](const args::MatRotateY& a) { a.out.Store(rotate(a.in, 1, a.radians)); });
  Own<R::MatRotateZ>([rotate](const args::MatRotateZ& a) { a.out.Store(rotate(a.in, 2, a.radians)); });
  // The turns of an angle vector (radians; w unused) in the order the
  // instance matrices take them, about z, then x, then y, each after what
  // `in` does: out = in Rz Rx Ry, the same as MatRotateZ, MatRotateX and
  // MatRotateY called in turn. In place allowed.
  Own<R::MatRotateAngles>([rotate](const args::MatRotateAngles& a) {
    const std::array<float, 4> angles = a.angles.Load();
    const std::array<float, 16> r = rotate(rotate(a.in, 2, angles[2]), 0, angles[0]);
    a.out.Store(rotate(r, 1, angles[1]));
  });
  Own<R::MatTranslate>([](const args::MatTranslate& a) {
    const std::array<float, 16> t = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, a.p[0], a.p[1], a.p[2], 1};
    a.out.Store(Product(a.in, t));
  });
}

// The matrices made from angles (three of them host records rewritten on
// every call), the host's base matrix, and rows to unit length.
void Maths::InstallAngleMatrices() {
  for (float** m : {&angle_y_, &angle_a_, &angle_b_, &base_}) *m = host().Hand<float>(64);
  // The host's matrix of a turn about y by an angle of 65536 units per turn
  // (as MatRotateY turns), rewritten on every call.
  host().NameObject(angle_y_, "matrix:angle-y");
  Own<R::MatFromAngleY>([this](const args::MatFromAngleY& a) -> float* {
    MatRotation(angle_y_, 1, UnitAngle(a.angle));
    return angle_y_;
  });
  // MatFromAngleA: a turn about z (in the view plane) by an angle of 65536
  // units per turn, rewritten on every call.
  host().NameObject(angle_a_, "matrix:angle-a");
  Own<R::MatFromAngleA>([this](const args::MatFromAngleA& a) -> float* {
    MatRotation(angle_a_, 2, UnitAngle(a.angle));
    return angle_a_;
  });
  // MatFromAngleB: a turn about x by an angle of 65536 units per turn,
  // rewritten on every call.
  host().NameObject(angle_b_, "matrix:angle-b");
  Own<R::MatFromAngleB>([this](const args::MatFromAngleB& a) -> float* {
    MatRotation(angle_b_, 0, UnitAngle(a.angle));
    return angle_b_;
  });
  // The base matrix: the identity, in a record of the host's that the
  // caller may read (and that every call puts back).
  host().NameObject(base_, "matrix:base");
  Own<R::MatBaseGet>([this](const args::MatBaseGet&) -> float* {
    std::memcpy(base_, kIdentityMatrix.data(), 64);
    return base_;
  });
  // Rx Ry Rz base, with row 3 the translation.
  Own<R::MatFromAnglesTrans>([](const args::MatFromAnglesTrans& a) {
    std::array<float, 16> r = Product(FromAngles(a.angles), a.base);
    r[12] = a.pos[0], r[13] = a.pos[1], r[14] = a.pos[2], r[15] = 1.0f;
    a.out.Store(r);
  });
  // Rows 0 to 2 to unit length.
  Own<R::MatNormalize>([](const args::MatNormalize& a) {
    for (int row = 0; row < 3; ++row) {
      const size_t v = 4 * static_cast<size_t>(row);
      const float len =
          std::sqrt(a.inout[v] * a.inout[v] + a.inout[v + 1] * a.inout[v + 1] + a.inout[v + 2] * a.inout[v + 2]);
      if (len > 0.0f)
        for (size_t i = 0; i < 3; ++i) a.inout.Put(v + i, a.inout[v + i] / len);
    }
  });
}

void Maths::InstallAngles() {
  HostCore& h = host();
  Own<R::MathDegToRad>([](const args::MathDegToRad& a) { return a.degrees * static_cast<float>(kPiDouble / 180.0); });
  Own<R::AngleWrap>([](const args::AngleWrap& a) { return Wrap(a.radians); });
  Own<R::AnglesWrap>([](const args::AnglesWrap& a) {
    for (int i = 0; i < 3; ++i) a.angles.Put(i, Wrap(a.angles[i]));
  });
  Own<R::AngleDifference>([](const args::AngleDifference& a) { return Wrap(a.a - a.b); });
  // Mode 1 eases with a quarter sine (a at t = 0, b at t = 1, back at a at
  // t = 2), unless the world asks for the plain line; other modes are linear.
  Own<R::MathInterpolate>([&h](const args::MathInterpolate& a) {
    float t = a.t;
    if (a.mode == 1 && h.world().maths.interpolate_ease) t = std::sin(t * 1.5707964f);
    return a.a + (a.b - a.a) * t;
  });
}

// MatrixTableSetup(coefficients, points, n) writes, for x, y and z, the
// coefficients of the polynomial of degree n - 1 through the n points at
// t = 0, 1 / (n - 1), ..., 1 (four per axis, rows 0 to 2 of the 4 x 4 block;
// row 3 holds n); MatrixTableApply(out, t, points, coefficients, n)
// evaluates it (w 1), so the curve reaches the last point at t = 1. n
// outside 2 to 4 is a finding.
void Maths::InstallCurveTables() {
  HostCore& h = host();
  Own<R::MatrixTableSetup>([&h](const args::MatrixTableSetup& a) {
    const auto& out = a.coefficients;
    const GuestBytes& points = a.points;
    const int n = a.count;
    if (!out || !points || n < 2 || n > 4) {
      h.Finding("MatrixTableSetup of " + std::to_string(n) + " points");
      return;
    }
    for (int axis = 0; axis < 3; ++axis) {
      std::vector<double> sum(4, 0.0);
      for (int k = 0; k < n; ++k) {
        std::vector<double> basis = {1.0};
        const double tk = static_cast<double>(k) / (n - 1);
        for (int j = 0; j < n; ++j)
          if (j != k) {
            const double tj = static_cast<double>(j) / (n - 1);
            MulLinear(basis, tj, tk - tj);
          }
        for (size_t p = 0; p < basis.size(); ++p)
          sum[p] += basis[p] * points.F32(4 * (4 * static_cast<size_t>(k) + axis));
      }
      for (int p = 0; p < 4; ++p) out.Put(4 * axis + p, static_cast<float>(sum[p]));
    }
    out.Put(12, static_cast<float>(n));
    out.Put(13, 0.0f), out.Put(14, 0.0f), out.Put(15, 0.0f);
  });
  Own<R::MatrixTableApply>([&h](const args::MatrixTableApply& a) {
    const auto& coeffs = a.coefficients;
    if (!a.out || !coeffs || a.count < 2 || a.count > 4 || coeffs[12] != static_cast<float>(a.count)) {
      h.Finding("MatrixTableApply of a table MatrixTableSetup did not make for " + std::to_string(a.count) + " points");
      return;
    }
    for (int axis = 0; axis < 3; ++axis) {
      double v = 0.0, power = 1.0;
      for (int p = 0; p < 4; ++p, power *= a.t) v += coeffs[4 * axis + p] * power;
      a.out.Put(axis, static_cast<float>(v));
    }
    a.out.Put(3, 1.0f);
  });
}

float Maths::Unit() { return static_cast<float>((*rng_)() >> 8) / 16777216.0f; }

// RandomFloat in [1, 2), RandomFloatTo in [0, 1), RandomFloatScaled(x) in
// [-x, x), RandomFloatUpTo(x) in [0, x), RandomInt 0 to 0x7fff.
void Maths::InstallRandom() {
  Own<R::RandomFloat>([this](const args::RandomFloat&) { return 1.0f + Unit(); });
  Own<R::RandomFloatTo>([this](const args::RandomFloatTo&) { return Unit(); });
  Own<R::RandomFloatScaled>([this](const args::RandomFloatScaled& a) { return (Unit() * 2.0f - 1.0f) * a.range; });
  Own<R::RandomFloatUpTo>([this](const args::RandomFloatUpTo& a) { return Unit() * a.range; });
  Own<R::RandomInt>([this](const args::RandomInt&) { return static_cast<int32_t>((*rng_)() & 0x7fff); });
}

}  // namespace host
