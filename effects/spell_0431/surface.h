// Effect 0431's surface search: the triangles of a captured model, moved
// into the world, searched for places that face the caster.
#pragma once

#include <stdint.h>

#include "frame/types.h"

// The captured model as the host records it (DrawRecordModel, mode 1): a
// part list whose parts each name a mesh and a bone matrix; a mesh holds
// offsets of its group list and vertex array, its triangle total and
// vertex count; type-16 groups hold 28-byte triangle entries.
constexpr uint8_t kSurfaceTriangleGroup = 16;
constexpr uint8_t kSurfaceEndGroup = 0xff;
constexpr uint32_t kSurfaceGroupHead = 32;
constexpr uint32_t kSurfaceEntrySize = 28;

// One entry of the triangle list: the triangle's bone matrix, its part's
// vertex array in the mesh, and its entry (three vertex indices).
struct SurfaceTriangle {
  const Mat4* bone;
  const Vec4* vertices;
  const uint16_t* entry;
};
static_assert(sizeof(SurfaceTriangle) == 12);

// The draw buffer's room, as the host states it: transformed vertices from
// its start up to the triangle list, the triangle list from 0x80000 to the
// buffer's end.
constexpr uint32_t kSurfaceListOffset = 0x80000;
constexpr int32_t kSurfaceVertexRoom = static_cast<int32_t>(kSurfaceListOffset / sizeof(Vec4));
int32_t SurfaceListRoom();

// The bone matrix with its translation row times 1000.
void SurfaceBoneScaled(const Mat4* bone, Mat4* out);

// Moves every vertex of the capture by M times each part's scaled bone
// matrix (divided by w) into `out` (at most kSurfaceVertexRoom), takes the
// bounds of the triangles' vertices and returns the triangle total.
int32_t ModelBounds(const void* capture, const Mat4* m, Vec4* out, Vec4* min, Vec4* max);

// The triangles near `point` (within `reach`), below 90 % of the model's
// height (band 1), facing the caster in the yaw and pitch window (window
// 1) and turned toward the viewer (facing 1), appended to `list` (at most
// `room`); returns their count.
int32_t Spell0431FindTriangles(SurfaceTriangle* list, int32_t room, const void* capture, const Vec4* point,
                               const Vec4* min, const Vec4* max, const Vec4* vertices, float reach, int band,
                               int window, int facing);

// The pitch and yaw of a direction: atan2(y, horizontal length) and
// 3 pi / 2 - atan2(z, x), wrapped.
void SurfaceAngles(const Vec4& d, float* pitch, float* yaw);
// The normal of a triangle (normalised by the host) times 1000.
void SurfaceNormal(const Vec4& w0, const Vec4& w1, const Vec4& w2, Vec4* n);
