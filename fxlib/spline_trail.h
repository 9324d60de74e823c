// The spline trail: a band between two moving edges (for example the two ends
// of a weapon). Every frame the effect hands over the current point of each
// edge; the last nine of both are kept, a natural cubic spline (chord-length
// parameter, newest point first) is fitted through each edge, and the band
// between the two curves is drawn as a strip of quads, colour running from
// edge A to edge B and edge B's alpha fading toward the old end.
//
// The spline routines are general natural cubic splines through 3-D points.
// Their coefficients carry no factor 6 (SplineEval matches). Degenerate input
// gives a defined curve: when every point coincides the knots are spread
// evenly (the curve stays on the point), a segment of length 0 gets slope 0,
// and evaluating on a segment of length 0 gives its start point.
#pragma once

#include <stdint.h>

#include "frame/types.h"

constexpr int32_t kSplineTrailSlots = 9;

struct SplineTrail {
  Vec4 edgeA[kSplineTrailSlots];  // 0x000
  Vec4 edgeB[kSplineTrailSlots];  // 0x090
  uint8_t colorA[4];              // 0x120 R, G, B, A of edge A
  uint8_t colorB[3];              // 0x124 R, G, B of edge B
  uint8_t alphaB;                 // 0x127 edge B's alpha at the newest end
  int32_t ringIndex;              // 0x128 slot written next
  int32_t filled;                 // 0x12c slots in use, at most 9
};
static_assert(sizeof(SplineTrail) == 0x130);
static_assert(__builtin_offsetof(SplineTrail, colorA) == 0x120);
static_assert(__builtin_offsetof(SplineTrail, alphaB) == 0x127);
static_assert(__builtin_offsetof(SplineTrail, ringIndex) == 0x128);
static_assert(__builtin_offsetof(SplineTrail, filled) == 0x12c);

// One quad of the band as the host reads it: a colour (floats) and a point
// per vertex. Vertex 0 and 1 are edges A and B at the previous sample,
// vertices 2 and 3 at the current one.
struct TrailVertex {
  float color[4];  // R, G, B in 0..1 (bytes / 255), alpha in 1/128
  Vec4 point;
};
static_assert(sizeof(TrailVertex) == 32);

struct TrailPacket {
  uint32_t header;          // 0x00 kTrailPacketHeader
  uint32_t zero0[3];        // 0x04
  uint32_t zero1[2];        // 0x10
  uint32_t size;            // 0x18 kTrailPacketSize
  uint32_t zero2;           // 0x1c
  TrailVertex vertex[4];    // 0x20
};
static_assert(sizeof(TrailPacket) == 0xa0);
static_assert(__builtin_offsetof(TrailPacket, size) == 0x18);
static_assert(__builtin_offsetof(TrailPacket, vertex) == 0x20);
constexpr uint32_t kTrailPacketHeader = 0x70000009;
constexpr uint32_t kTrailPacketSize = 0x50;

// The render-state packet written into buffer A at every call.
struct TrailSetupPacket {
  uint32_t header;     // 0x00 0x70000002
  uint32_t zero[5];    // 0x04
  uint32_t word18;     // 0x18 0xe
  uint32_t word1c;     // 0x1c 0
  uint32_t state[4];   // 0x20 0x48, 0x80, 0x42, 0
};
static_assert(sizeof(TrailSetupPacket) == 0x30);
static_assert(__builtin_offsetof(TrailSetupPacket, word18) == 0x18);
static_assert(__builtin_offsetof(TrailSetupPacket, state) == 0x20);

// The two packet buffers, used alternately from one quad to the next.
constexpr uint32_t kTrailPacketBufferSize = 0x2000;
union alignas(16) TrailPacketBuffer {
  TrailPacket quad;
  TrailSetupPacket setup;
  uint8_t bytes[kTrailPacketBufferSize];
};
extern TrailPacketBuffer TrailPacketA, TrailPacketB;

// Records the two edge points and, from the third call on, draws the band:
// 16 quads per recorded step after the first, as the primitive owned by the
// trail record (built when it is not cached yet, else streamed into).
void SplineTrailDraw(SplineTrail* r, const Vec4* pointA, const Vec4* pointB);

// Knots (normalised chord length) and coefficients of the three coordinates
// of P[0..n-1]; scratch holds 2n floats.
void SplineBuild(float* scratch, const Vec4* p, float* t, float* mx, float* my, float* mz, int32_t n);
// The coefficients of one coordinate (0 x, 1 y, 2 z); h and d hold n floats each.
void SplineSolve(const Vec4* p, const float* t, float* m, float* h, float* d, int32_t component, int32_t n);
// The point of the spline at parameter u (0 at P[0], 1 at P[n-1]); w = 1.
void SplineEval(Vec4* out, const Vec4* p, float u, const float* t, const float* mx, const float* my,
                const float* mz, int32_t n);
