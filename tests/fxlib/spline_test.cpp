// The spline routines and the spline trail band.
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "frame/frame.h"
#include "fxlib/spline_trail.h"
#include "host/host.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

// Checks spline building and evaluation, then the trail band drawn along such a curve. A small
// wrapper runs SplineBuild in its constructor and keeps the arrays that SplineEval reads, so the
// build has to come first. The results are compared with the input points, an independent
// double-precision solution and a straight line. The band tests feed a moving edge to
// SplineTrailDraw and read the host's event log or captured packets; the trail record keeps state
// between calls, so the expected counts depend on how many edges were fed before.
struct Spline {
  std::vector<Vec4> p;
  std::vector<float> t, mx, my, mz;
  explicit Spline(std::vector<Vec4> points) : p(std::move(points)) {
    const size_t n = p.size();
    t.resize(n);
    mx.resize(n);
    my.resize(n);
    mz.resize(n);
    std::vector<float> scratch(2 * n);
    SplineBuild(scratch.data(), p.data(), t.data(), mx.data(), my.data(), mz.data(), static_cast<int32_t>(n));
  }
  Vec4 At(float u) const {
    Vec4 out;
    SplineEval(&out, p.data(), u, t.data(), mx.data(), my.data(), mz.data(), static_cast<int32_t>(p.size()));
    return out;
  }
};

// A natural cubic spline computed the textbook way (second derivatives with
// the factor 6, double precision) over the same chord-length knots.
struct ReferenceSpline {
  std::vector<double> t;
  std::vector<std::vector<double>> y, m;  // per coordinate
  // Needs neighbouring points that differ, since both the knot scaling and the slopes divide by
  // chord lengths; the coincident-point test therefore does not use it.
  explicit ReferenceSpline(const std::vector<Vec4>& p) {
    const size_t n = p.size();
    t.assign(n, 0.0);
    for (size_t i = 1; i < n; ++i)
      t[i] = t[i - 1] + std::sqrt(std::pow(p[i].x - p[i - 1].x, 2.0) + std::pow(p[i].y - p[i - 1].y, 2.0) +
                                  std::pow(p[i].z - p[i - 1].z, 2.0));
    // The divisor is the last element of the vector being scaled, which works because the loop
    // reaches it last; it then becomes 1.
    for (double& v : t) v /= t[n - 1];
    y.assign(3, std::vector<double>(n));
    for (size_t i = 0; i < n; ++i) {
      y[0][i] = p[i].x;
      y[1][i] = p[i].y;
      y[2][i] = p[i].z;
    }
    // The zeros at both ends are the natural end condition; the solver below writes rows 1 to n-2
    // and reads the ends as known values.
    m.assign(3, std::vector<double>(n, 0.0));
    for (int c = 0; c < 3; ++c) {
      // Thomas algorithm on rows 1..n-2.
      std::vector<double> a(n), b(n), cc(n), d(n);
      for (size_t i = 1; i + 1 < n; ++i) {
        const double h0 = t[i] - t[i - 1], h1 = t[i + 1] - t[i];
        a[i] = h0;
        b[i] = 2 * (h0 + h1);
        cc[i] = h1;
        d[i] = 6 * ((y[c][i + 1] - y[c][i]) / h1 - (y[c][i] - y[c][i - 1]) / h0);
      }
      for (size_t i = 2; i + 1 < n; ++i) {
        const double w = a[i] / b[i - 1];
        b[i] -= w * cc[i - 1];
        d[i] -= w * d[i - 1];
      }
      // Back substitution runs downwards because each row needs the value after it, starting from
      // m[n-1] = 0. Ending at 1 also keeps the unsigned index from passing zero.
      for (size_t i = n - 2; i >= 1; --i) m[c][i] = (d[i] - cc[i] * m[c][i + 1]) / b[i];
    }
  }
  double At(int c, double u) const {
    size_t i = 0;
    while (i + 2 < t.size() && u > t[i + 1]) ++i;
    const double h = t[i + 1] - t[i], a = (t[i + 1] - u) / h, b = (u - t[i]) / h;
    // A straight line between the two values plus a cubic correction. At a knot one of a and b is
    // 1 and the other 0, so a*a*a - a and b*b*b - b vanish and the point itself comes out.
    return a * y[c][i] + b * y[c][i + 1] + ((a * a * a - a) * m[c][i] + (b * b * b - b) * m[c][i + 1]) * h * h / 6;
  }
};

const std::vector<Vec4> kCurve = {{0, 0, 0, 1}, {3, 4, 0, 1}, {7, 5, -2, 1}, {9, 1, -3, 1}, {8, -3, 1, 1}, {4, -4, 2, 1}};

TEST(SplineTest, PassesThroughItsPoints) {
  const Spline s(kCurve);
  EXPECT_EQ(s.t.front(), 0.0f);
  EXPECT_FLOAT_EQ(s.t.back(), 1.0f);
  const Vec4 first = s.At(0.0f);
  EXPECT_EQ(first.x, kCurve[0].x) << "u = 0 gives the newest point exactly";
  EXPECT_EQ(first.y, kCurve[0].y);
  EXPECT_EQ(first.z, kCurve[0].z);
  for (size_t i = 0; i < kCurve.size(); ++i) {
    const Vec4 v = s.At(s.t[i]);
    EXPECT_NEAR(v.x, kCurve[i].x, 1e-4) << i;
    EXPECT_NEAR(v.y, kCurve[i].y, 1e-4) << i;
    EXPECT_NEAR(v.z, kCurve[i].z, 1e-4) << i;
    EXPECT_EQ(v.w, 1.0f);
  }
}

TEST(SplineTest, MatchesTheTextbookNaturalSpline) {
  const Spline s(kCurve);
  const ReferenceSpline ref(kCurve);
  for (int k = 0; k <= 64; ++k) {
    const float u = static_cast<float>(k) / 64.0f;
    const Vec4 v = s.At(u);
    EXPECT_NEAR(v.x, ref.At(0, u), 2e-4) << u;
    EXPECT_NEAR(v.y, ref.At(1, u), 2e-4) << u;
    EXPECT_NEAR(v.z, ref.At(2, u), 2e-4) << u;
  }
}

TEST(SplineTest, CollinearEvenPointsGiveTheLine) {
  // Each step is (2, 1, -2), of length 3, so the knots are 0, 0.5 and 1 and the curve is linear in
  // u: x goes from 1 to 5, hence 1 + 4u.
  const Spline s({{1, 2, 3, 1}, {3, 3, 1, 1}, {5, 4, -1, 1}});
  for (int k = 0; k <= 10; ++k) {
    const float u = k / 10.0f;
    const Vec4 v = s.At(u);
    EXPECT_NEAR(v.x, 1 + 4 * u, 1e-5) << u;
    EXPECT_NEAR(v.y, 2 + 2 * u, 1e-5) << u;
    EXPECT_NEAR(v.z, 3 - 4 * u, 1e-5) << u;
  }
}

// Points that coincide (an edge that did not move) give a finite curve that
// still passes through every point.
TEST(SplineTest, CoincidentPointsStayFinite) {
  const std::vector<std::vector<Vec4>> cases = {
      {{2, 2, 2, 1}, {2, 2, 2, 1}, {2, 2, 2, 1}, {2, 2, 2, 1}},
      {{0, 0, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}, {2, 1, 0, 1}},
      {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {2, 1, 0, 1}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    const Spline s(cases[c]);
    for (int k = 0; k <= 32; ++k) {
      const Vec4 v = s.At(k / 32.0f);
      EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << "case " << c << " u " << k;
    }
    for (size_t i = 0; i < cases[c].size(); ++i) {
      const Vec4 v = s.At(s.t[i]);
      EXPECT_NEAR(v.x, cases[c][i].x, 1e-5) << "case " << c << " point " << i;
      EXPECT_NEAR(v.y, cases[c][i].y, 1e-5) << "case " << c << " point " << i;
    }
  }
}

// --- the band ---

class SplineTrailTest : public FxTest {
 protected:
  // fed_ carries on across calls, so each edge lies one unit further along x than the last; both
  // ends share that x, with y at 0 and 10.
  void Feed(int calls) {
    for (int i = 0; i < calls; ++i, ++fed_) {
      const Vec4 a{static_cast<float>(fed_), 0, 0, 1}, b{static_cast<float>(fed_), 10, 0, 1};
      SplineTrailDraw(&trail_, &a, &b);
    }
  }
  // The band is owned by the address of trail_, so it is begun again with a count of zero while
  // that member still exists, under the lock the owner calls need.
  void TearDown() override {
    HostLock lock;
    Host::PrimOwnerBegin(&trail_, 0, 0);
  }
  SplineTrail trail_{};
  int fed_ = 0;
};

TEST_F(SplineTrailTest, QuadsPerRecordedStep) {
  trail_.alphaB = 128;
  struct Step {
    int calls;
    std::vector<uint32_t> begin;  // PrimOwnerBegin's count and fresh words in the last call
    int submits;                  // packets of the last call
  };
  // Sixteen quads per segment between recorded points: 3 points give 32, 4 give 48, 9 give 128.
  // The rows add up to 12 calls, and the last call of each row is the one measured.
  const Step steps[] = {
      {.calls = 1, .begin = {}, .submits = 0},
      {.calls = 1, .begin = {}, .submits = 0},          // the first two calls only record
      {.calls = 1, .begin = {128, 1}, .submits = 32},   // built fresh with room for the longest band
      {.calls = 1, .begin = {48, 0}, .submits = 48},
      {.calls = 5, .begin = {128, 0}, .submits = 128},  // nine points: 128 quads
      {.calls = 3, .begin = {128, 0}, .submits = 128},  // the ring overwrites the oldest slot
  };
  for (const Step& s : steps) {
    Feed(s.calls - 1);
    Mark();
    Feed(1);
    std::vector<uint32_t> begin;
    const auto& ev = host().Events();
    for (size_t i = mark_; i < ev.size(); ++i)
      if (ev[i].kind == host::Event::HostCall && host::Routines()[ev[i].routine].name == "PrimOwnerBegin") {
        EXPECT_EQ(ev[i].Words()[0], reinterpret_cast<uintptr_t>(&trail_)) << "the trail record owns the band";
        begin = {ev[i].Words()[1], ev[i].Words()[2]};
      }
    EXPECT_EQ(begin, s.begin) << "call " << fed_;
    // One submit more than there are packets: the extra one carries no packet, which is why the
    // capture in the next test skips a null.
    EXPECT_EQ(CallsSinceMark("PrimOwnerSubmit"), s.submits ? s.submits + 1 : 0) << "call " << fed_;
    EXPECT_EQ(CallsSinceMark("DrawFlush"), s.submits ? s.submits + 2 : 1) << "call " << fed_;
  }
  EXPECT_EQ(trail_.filled, 9);
  EXPECT_EQ(trail_.ringIndex, 12 % 9);
  for (const host::Event& e : host().Events()) {
    if (e.kind != host::Event::HostCall) continue;
    const std::string_view name = e.Name();
    if (name == "PrimOwnerBegin" || name == "PrimOwnerSubmit" || name == "PrimCacheFind") {
      EXPECT_EQ(e.lock, 1) << name;
    }
  }
  EXPECT_TRUE(host().Findings().empty()) << host().Findings()[0];
}

TEST_F(SplineTrailTest, PacketsCarryTheBand) {
  // Colour bytes scale by 255 and alpha by 128: 51 becomes 0.2, 64 becomes 0.5.
  trail_.colorA[0] = 255;
  trail_.colorA[1] = 51;
  trail_.colorA[3] = 64;
  trail_.colorB[2] = 255;
  trail_.alphaB = 96;
  std::vector<TrailPacket> packets;
  std::vector<const void*> buffers;
  // The packets are copied as they arrive, since the two static buffers are refilled in turn; the
  // address is kept to check the alternation.
  host().Override<host::Routine::PrimOwnerSubmit>([&](const host::args::PrimOwnerSubmit& a) {
    if (const auto* p = a.packet ? fxtest::Ptr<const TrailPacket>(a.packet.address()) : nullptr) {
      packets.push_back(*p);
      buffers.push_back(p);
    }
  });
  Feed(3);
  ASSERT_EQ(packets.size(), 32u);
  const float a = 96 / 128.0f;
  for (size_t j = 0; j < packets.size(); ++j) {
    const TrailPacket& p = packets[j];
    EXPECT_EQ(p.header, kTrailPacketHeader);
    EXPECT_EQ(p.size, kTrailPacketSize);
    EXPECT_EQ(buffers[j], j % 2 ? static_cast<const void*>(&TrailPacketB) : static_cast<const void*>(&TrailPacketA));
    EXPECT_FLOAT_EQ(p.vertex[0].color[0], 1.0f);
    EXPECT_FLOAT_EQ(p.vertex[0].color[1], 0.2f);
    EXPECT_FLOAT_EQ(p.vertex[0].color[3], 0.5f);
    EXPECT_FLOAT_EQ(p.vertex[3].color[2], 1.0f);
    // Alpha fades along the band in whole steps: 96 * (32 - j) / 32 is 96 at j = 0 and 3 at j =
    // 31, one value per quad for both of its vertices on this edge.
    EXPECT_FLOAT_EQ(p.vertex[1].color[3], static_cast<float>(96 * (32 - static_cast<int>(j)) / 32) / 128.0f) << j;
    EXPECT_EQ(p.vertex[1].color[3], p.vertex[3].color[3]);
    if (j > 0) {
      EXPECT_EQ(std::memcmp(&p.vertex[0].point, &packets[j - 1].vertex[2].point, 16), 0) << "quads join";
      EXPECT_EQ(std::memcmp(&p.vertex[1].point, &packets[j - 1].vertex[3].point, 16), 0);
    }
    EXPECT_FLOAT_EQ(p.vertex[1].point.y - p.vertex[0].point.y, 10.0f);
  }
  EXPECT_FLOAT_EQ(packets[0].vertex[1].color[3], a);
  // From the newest point (x = 2) toward u = 1 - 1/3 on the straight edges.
  EXPECT_FLOAT_EQ(packets.front().vertex[0].point.x, 2.0f);
  // Each quad advances 1/48 of the curve, so 32 of them cover two thirds: x runs from 2 to about
  // 0.667 and not down to 0.
  EXPECT_NEAR(packets.back().vertex[2].point.x, 2.0f - 2.0f * (32.0f / 48.0f), 1e-5);
  // The render-state packet went out first in every call.
  EXPECT_EQ(host().CountCalls("DrawFlush"), 1 + 1 + (1 + 32 + 1));
}

}  // namespace
}  // namespace fxtest
