// The spline routines and the spline trail's draw: the ring of edge points,
// the two edges' splines and the band of quads between them.
#include "fxlib/spline_trail.h"

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"

constinit TrailPacketBuffer TrailPacketA = {};
constinit TrailPacketBuffer TrailPacketB = {};

namespace {

constexpr int32_t kSamplesPerStep = 16;
constexpr int32_t kFreshCapacity = 0x80;  // quads of a freshly built band: 16 x (9 - 1)
constexpr float kAlphaScale = 0.0078125f;  // 1 / 128

float Coord(const Vec4& v, int32_t c) { return c == 0 ? v.x : (c == 1 ? v.y : v.z); }

void WriteSetupPacket(TrailSetupPacket* p) {
  *p = TrailSetupPacket{};
  p->header = 0x70000002;
  p->word18 = 0xe;
  p->word1c = 0;
  p->state[0] = 0x48;
  p->state[1] = 0x80;
  p->state[2] = 0x42;
  p->state[3] = 0;
}

void WriteQuadHeader(TrailPacket* p) {
  p->header = kTrailPacketHeader;
  for (uint32_t& w : p->zero0) w = 0;
  for (uint32_t& w : p->zero1) w = 0;
  p->size = kTrailPacketSize;
  p->zero2 = 0;
}

struct Edge {
  Vec4 points[kSplineTrailSlots];
  float t[kSplineTrailSlots], mx[kSplineTrailSlots], my[kSplineTrailSlots], mz[kSplineTrailSlots];
  void Eval(Vec4* out, float u, int32_t n) const { SplineEval(out, points, u, t, mx, my, mz, n); }
};

}  // namespace

// Does nothing for n < 1. Adds up the chord lengths into t, scales them to knots, then solves each
// coordinate with the same h and d, which every solve refills before reading.
void SplineBuild(float* scratch, const Vec4* p, float* t, float* mx, float* my, float* mz, int32_t n) {
  if (n < 1) return;
  t[0] = 0.0f;
  for (int32_t i = 1; i < n; ++i) {
    const double dx = static_cast<double>(p[i].x) - p[i - 1].x;
    const double dy = static_cast<double>(p[i].y) - p[i - 1].y;
    const double dz = static_cast<double>(p[i].z) - p[i - 1].z;
    t[i] = static_cast<float>(t[i - 1] + sqrt(dx * dx + dy * dy + dz * dz));
  }
  // The sums become knots only here, once the total is known: points at x = 0, 3 and 4 give sums
  // 0, 3, 4 and knots 0, 0.75, 1.
  const float length = t[n - 1];
  for (int32_t i = 1; i < n; ++i)
    t[i] = length != 0.0f ? t[i] / length : static_cast<float>(i) / static_cast<float>(n - 1);
  float* h = scratch;
  float* d = scratch + n;
  SplineSolve(p, t, mx, h, d, 0, n);
  SplineSolve(p, t, my, h, d, 1, n);
  SplineSolve(p, t, mz, h, d, 2, n);
}

// Solves the tridiagonal system that makes the slope continuous at the inner points. The unknowns
// are second derivatives divided by 6, the form SplineEval expects.
void SplineSolve(const Vec4* p, const float* t, float* m, float* h, float* d, int32_t c, int32_t n) {
  if (n < 1) return;
  m[0] = 0.0f;
  m[n - 1] = 0.0f;
  for (int32_t i = 0; i + 1 < n; ++i) {
    h[i] = t[i + 1] - t[i];
    d[i + 1] = h[i] != 0.0f ? (Coord(p[i + 1], c) - Coord(p[i], c)) / h[i] : 0.0f;
  }
  // Two points have no inner knot: the zero coefficients leave a straight line, and d[2] would lie
  // past the array.
  if (n < 3) return;
  // Forward elimination; d[i] holds the slope of segment i - 1 until it is
  // replaced by the diagonal.
  m[1] = d[2] - d[1];
  // Overwrites a slope, so it must come after m[1] has read it; the loop keeps the same order,
  // m[i] before d[i].
  d[1] = 2.0f * (t[2] - t[0]);
  for (int32_t i = 2; i <= n - 2; ++i) {
    const float a = d[i - 1] != 0.0f ? h[i - 1] / d[i - 1] : 0.0f;
    m[i] = (d[i + 1] - d[i]) - a * m[i - 1];
    d[i] = 2.0f * (t[i + 1] - t[i - 1]) - a * h[i - 1];
  }
  m[n - 2] = m[n - 2] - h[n - 2] * m[n - 1];
  // Back substitution runs downward because m[k] needs the solved m[k + 1]. A pivot of 0, as when
  // a point coincides with both neighbours, gives 0 instead of a division.
  for (int32_t k = n - 2; k >= 1; --k) m[k] = d[k] != 0.0f ? (m[k] - h[k] * m[k + 1]) / d[k] : 0.0f;
}

void SplineEval(Vec4* out, const Vec4* p, float u, const float* t, const float* mx, const float* my,
                const float* mz, int32_t n) {
  if (n < 2) {
    *out = n == 1 ? p[0] : Vec4{};
    out->w = 1.0f;
    return;
  }
  // Finds the first knot not below u, so an inner knot belongs to the segment ending there: with
  // knots 0, 0.5, 1 and u = 0.5, lo ends at 1 and i is 0. Past the last knot, the last segment is
  // extended.
  int32_t lo = 0, hi = n - 1;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (u > t[mid])
      lo = mid + 1;
    else
      hi = mid;
  }
  const int32_t i = lo > 0 ? lo - 1 : 0;
  const float x = u - t[i];
  const float h = t[i + 1] - t[i];
  const float* ms[3] = {mx, my, mz};
  float v[3];
  for (int32_t c = 0; c < 3; ++c) {
    const float p0 = Coord(p[i], c), p1 = Coord(p[i + 1], c);
    if (h == 0.0f) {
      v[c] = p0;
      continue;
    }
    const float m0 = ms[c][i], m1 = ms[c][i + 1];
    // The cubic in nested form. At x = h the coefficient terms cancel, since -(2 m0 + m1) + 3 m0 +
    // (m1 - m0) = 0, which leaves p1, so segments meet at their shared point.
    v[c] = p0 + x * ((p1 - p0) / h - (2.0f * m0 + m1) * h + x * (3.0f * m0 + (m1 - m0) * x / h));
  }
  *out = Vec4{v[0], v[1], v[2], 1.0f};
}

namespace {

// The newest edge points written into the ring (its index and count put
// right first should they be out of range); the slot they went to.
int32_t RingPush(SplineTrail* r, const Vec4* pointA, const Vec4* pointB) {
  if (r->ringIndex < 0 || r->ringIndex >= kSplineTrailSlots) r->ringIndex = 0;
  if (r->filled < 0) r->filled = 0;
  const int32_t s = r->ringIndex;
  r->edgeA[s] = *pointA;
  r->edgeB[s] = *pointB;
  r->ringIndex = s + 1 < kSplineTrailSlots ? s + 1 : 0;
  if (r->filled < kSplineTrailSlots) r->filled += 1;
  return s;
}

// The two edges' splines through the ring's n points, newest (slot s) first;
// the host's draw scratch holds the solver's work where there is one.
void EdgesBuild(const SplineTrail* r, int32_t s, int32_t n, Edge* a, Edge* b) {
  for (int32_t k = 0; k < n; ++k) {
    a->points[k] = r->edgeA[s];
    b->points[k] = r->edgeB[s];
    // Steps back in time, wrapping below slot 0: a full ring with s = 1 is read as 1, 0, 8, 7 and
    // so on down to 2.
    s = s > 0 ? s - 1 : kSplineTrailSlots - 1;
  }
  float local_scratch[2 * kSplineTrailSlots];
  float* scratch = static_cast<float*>(Host::DrawHandleGet());
  if (scratch == nullptr) scratch = local_scratch;
  SplineBuild(scratch, a->points, a->t, a->mx, a->my, a->mz, n);
  SplineBuild(scratch, b->points, b->t, b->mx, b->my, b->mz, n);
}

// One quad's vertices, previous A and B then current A and B: edge A's in
// its colour, edge B's in its colour at the quad's alpha.
void QuadWrite(TrailPacket* q, const Vec4* const points[4], const float colorA[4], const float colorB[3],
               float alphaB) {
  for (int v = 0; v < 4; ++v) {
    TrailVertex& out = q->vertex[v];
    if ((v & 1) == 0) {
      for (int i = 0; i < 4; ++i) out.color[i] = colorA[i];
    } else {
      for (int i = 0; i < 3; ++i) out.color[i] = colorB[i];
      out.color[3] = alphaB;
    }
    out.point = *points[v];
  }
}

}  // namespace

void SplineTrailDraw(SplineTrail* r, const Vec4* pointA, const Vec4* pointB) {
  const uint64_t key = Host::PrimCacheMakeKey(r, 0);
  int32_t found;
  {
    HostLock lock;
    found = Host::PrimCacheFind(key);
  }
  const int32_t fresh = found == 0 ? 1 : 0;
  // Shares its storage with A's quad through the union, so the quad header below overwrites it and
  // every call has to write it again.
  WriteSetupPacket(&TrailPacketA.setup);
  Host::DrawFlush(0, 0);

  // The pair is stored before the count test, so the first two calls on an empty trail record
  // without drawing.
  const int32_t s = RingPush(r, pointA, pointB);
  const int32_t n = r->filled;
  if (n < 3) return;

  WriteQuadHeader(&TrailPacketA.quad);
  WriteQuadHeader(&TrailPacketB.quad);
  Edge a, b;
  EdgesBuild(r, s, n, &a, &b);

  // A full ring gives 16 x 9 = 144 samples and 128 quads, the last ending at u = 128 / 144, about
  // 0.89; three points give 32 quads ending at 32 / 48.
  const int32_t samples = kSamplesPerStep * n;
  const int32_t quads = samples - kSamplesPerStep;
  Vec4 prev_a, prev_b, cur_a, cur_b;
  a.Eval(&prev_a, 0.0f, n);
  b.Eval(&prev_b, 0.0f, n);
  {
    HostLock lock;
    // A fresh primitive is opened for 128 quads however few points the ring holds; a cached one is
    // opened with this call's exact count.
    if (fresh != 0)
      Host::PrimOwnerBegin(r, kFreshCapacity, 1);
    else
      Host::PrimOwnerBegin(r, quads, 0);
  }

  // An alpha byte of 0x80 gives 1.0 and 255 about 1.99, while colour bytes stop at 1.0.
  const float color_a[4] = {static_cast<float>(r->colorA[0]) / 255.0f, static_cast<float>(r->colorA[1]) / 255.0f,
                            static_cast<float>(r->colorA[2]) / 255.0f,
                            static_cast<float>(r->colorA[3]) * kAlphaScale};
  const float color_b[3] = {static_cast<float>(r->colorB[0]) / 255.0f, static_cast<float>(r->colorB[1]) / 255.0f,
                            static_cast<float>(r->colorB[2]) / 255.0f};
  // Quads alternate between the two packets.
  for (int32_t j = 0; j < quads; ++j) {
    const float u = static_cast<float>(j + 1) / static_cast<float>(samples);
    a.Eval(&cur_a, u, n);
    b.Eval(&cur_b, u, n);
    // Integer arithmetic, rounded down before scaling: alphaB 128 over 32 quads is 128 at j = 0,
    // 64 at j = 16 and 4 at j = 31, giving 1.0, 0.5 and 0.03125.
    const float alpha_b = static_cast<float>(r->alphaB * (quads - j) / quads) * kAlphaScale;
    TrailPacket& q = (j & 1) != 0 ? TrailPacketB.quad : TrailPacketA.quad;
    const Vec4* const points[4] = {&prev_a, &prev_b, &cur_a, &cur_b};
    QuadWrite(&q, points, color_a, color_b, alpha_b);
    {
      HostLock lock;
      Host::PrimOwnerSubmit(r, &q, fresh);
    }
    Host::DrawFlush(0, 0);
    // The current pair becomes the next quad's previous pair, so neighbouring quads share an edge
    // without a gap.
    prev_a = cur_a;
    prev_b = cur_b;
  }
  {
    HostLock lock;
    Host::PrimOwnerSubmit(r, nullptr, fresh);
  }
  Host::DrawFlush(0, 0);
}
