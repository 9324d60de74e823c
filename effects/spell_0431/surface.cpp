// Effect 0431's surface search.
#include "effects/spell_0431/surface.h"

#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/prim_formats.h"
#include "fxlib/battle_context.h"

namespace {

// Built from single bytes, low byte first, so the address needs no alignment. The result is
// signed; PartCount casts it back for counts above 32767.
int16_t Word16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
uint32_t Word32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24); }

// One part of the capture, resolved.
struct SurfacePart {
  const Mat4* bone;
  const uint8_t* groups;
  const Vec4* vertices;
  int32_t triangles;
  int32_t vertexCount;
};

SurfacePart PartOf(const uint8_t* capture, int k) {
  // A 16-byte head is followed by 16-byte entries, so part 2 starts at byte 48. Its first word is
  // the mesh handle, its second the bone handle.
  const uint8_t* entry = capture + 16 + 16 * k;
  const uint8_t* mesh = static_cast<const uint8_t*>(Host::HandleResolve(static_cast<int32_t>(Word32(entry))));
  const Mat4* bone = static_cast<const Mat4*>(Host::HandleResolve(static_cast<int32_t>(Word32(entry + 4))));
  // A part without a mesh comes back empty, with null groups and zero counts, so the vertex and
  // triangle loops pass over it.
  if (mesh == nullptr) return SurfacePart{bone, nullptr, nullptr, 0, 0};
  const int16_t vertices = Word16(mesh + 18);
  return SurfacePart{bone, mesh + Word32(mesh + 4), reinterpret_cast<const Vec4*>(mesh + Word32(mesh + 8)),
                     Word16(mesh + 16), vertices > 0 ? vertices : 0};
}

int PartCount(const void* capture) { return static_cast<uint16_t>(Word16(static_cast<const uint8_t*>(capture) + 4)); }

// Calls visit(entry) for every triangle entry of the part's type-16 groups:
// the walk takes the groups in turn until their counts have used up the
// triangle total (or the data's end group).
template <class Visit>
void ForEachTriangle(const SurfacePart& part, Visit visit) {
  if (part.groups == nullptr) return;
  int32_t remaining = part.triangles;
  const uint8_t* g = part.groups;
  while (remaining > 0) {
    const uint8_t type = g[1];
    if (type == kSurfaceEndGroup) return;
    const int16_t count = Word16(g + 2);
    if (type == kSurfaceTriangleGroup) {
      for (int16_t i = 0; i < count; ++i)
        visit(reinterpret_cast<const uint16_t*>(g + kSurfaceGroupHead + kSurfaceEntrySize * i));
      // The step covers the head and its entries: 3 triangles take 32 + 28 * 3 = 116 bytes. Groups
      // of other types are passed by their head alone, yet their count still comes off the total.
      g += kSurfaceGroupHead + kSurfaceEntrySize * (count > 0 ? count : 0);
    } else {
      g += kSurfaceGroupHead;
    }
    remaining -= count;
  }
}

}  // namespace

int32_t SurfaceListRoom() {
  return static_cast<int32_t>((kDrawAreaSize - kSurfaceListOffset) / sizeof(SurfaceTriangle));
}

void SurfaceBoneScaled(const Mat4* bone, Mat4* out) {
  // A part with no bone matrix is left where the model matrix puts it.
  if (bone == nullptr) {
    Host::MatIdentity(out);
    return;
  }
  *out = *bone;
  out->m[12] *= 1000.0f;
  out->m[13] *= 1000.0f;
  out->m[14] *= 1000.0f;
}

void SurfaceAngles(const Vec4& d, float* pitch, float* yaw) {
  *pitch = FAtan2(d.y, FSqrt(d.x * d.x + d.z * d.z));
  *yaw = DirectionFacing(d.x, d.z);
}

void SurfaceNormal(const Vec4& w0, const Vec4& w1, const Vec4& w2, Vec4* n) {
  // Both edges start at w0, so the corner order decides which way the normal points; swapping w1
  // and w2 would flip it.
  const Vec4 e1 = {w1.x - w0.x, w1.y - w0.y, w1.z - w0.z, 0.0f};
  const Vec4 e2 = {w2.x - w0.x, w2.y - w0.y, w2.z - w0.z, 0.0f};
  Vec4 c;
  Host::VecCross(&c, &e1, &e2);
  Host::VecNormalize(n, &c);
  n->x *= 1000.0f;
  n->y *= 1000.0f;
  n->z *= 1000.0f;
}

int32_t ModelBounds(const void* capture, const Mat4* m, Vec4* out, Vec4* min, Vec4* max) {
  *min = Vec4{20000.0f, 20000.0f, 20000.0f, 0.0f};
  *max = Vec4{-20000.0f, -20000.0f, -20000.0f, 0.0f};
  const uint8_t* c = static_cast<const uint8_t*>(capture);
  int32_t stored = 0, total = 0;
  const int parts = PartCount(capture);
  for (int k = 0; k < parts; ++k) {
    const SurfacePart part = PartOf(c, k);
    Mat4 kb, p;
    SurfaceBoneScaled(part.bone, &kb);
    Host::MatMultiply(&p, m, &kb);
    // Entry indices count from the part's first vertex, so base turns them into places in the
    // shared buffer.
    const int32_t base = stored;
    for (int32_t v = 0; v < part.vertexCount && stored < kSurfaceVertexRoom; ++v) {
      Vec4 o;
      Host::VecTransform(&o, &p, &part.vertices[v]);
      out[stored++] = Vec4{o.x / o.w, o.y / o.w, o.z / o.w, o.w};
    }
    ForEachTriangle(part, [&](const uint16_t* e) {
      for (int j = 0; j < 3; ++j) {
        const int32_t at = base + e[j];
        // Vertices outside the part, or cut off when the buffer was full, are skipped so that
        // stale memory can't widen the bounds.
        if (e[j] >= part.vertexCount || at >= stored) continue;
        const Vec4& o = out[at];
        if (o.x < min->x) min->x = o.x;
        if (o.y < min->y) min->y = o.y;
        if (o.z < min->z) min->z = o.z;
        if (o.x > max->x) max->x = o.x;
        if (o.y > max->y) max->y = o.y;
        if (o.z > max->z) max->z = o.z;
      }
    });
    total += part.triangles;
  }
  return total;
}

int32_t Spell0431FindTriangles(SurfaceTriangle* list, int32_t room, const void* capture, const Vec4* point,
                               const Vec4* min, const Vec4* max, const Vec4* vertices, float reach, int band,
                               int window, int facing) {
  // With y from 0 to 200 the band's limit is 180; without the band it is the maximum itself.
  const float limit = band == 1 ? min->y + (max->y - min->y) * 0.9f : max->y;
  const uint8_t* c = static_cast<const uint8_t*>(capture);
  // base has to advance by the same vertex counts and in the same part order as ModelBounds stored
  // them, or the indices would name another part's vertices.
  int32_t count = 0, base = 0;
  const int parts = PartCount(capture);
  for (int k = 0; k < parts; ++k) {
    const SurfacePart part = PartOf(c, k);
    ForEachTriangle(part, [&](const uint16_t* e) {
      // Indices outside the part, or vertices the buffer had no room for,
      // name no vertex.
      for (int j = 0; j < 3; ++j)
        if (e[j] >= part.vertexCount || base + e[j] >= kSurfaceVertexRoom) return;
      const Vec4& w0 = vertices[base + e[0]];
      const Vec4& w1 = vertices[base + e[1]];
      const Vec4& w2 = vertices[base + e[2]];
      // This is the z part of the normal, so only triangles with a negative one are kept. Corners
      // (0,0), (1,0), (0,1) give 1 and are dropped; with (0,-1) as the third they give -1 and
      // stay. Edge-on triangles give 0 and are dropped too.
      if (facing == 1 && (w2.y - w0.y) * (w1.x - w0.x) - (w2.x - w0.x) * (w1.y - w0.y) >= 0.0f) return;
      const Vec4 g = {(w0.x + w1.x + w2.x) / 3.0f, (w0.y + w1.y + w2.y) / 3.0f, (w0.z + w1.z + w2.z) / 3.0f, 1.0f};
      const float dx = g.x - point->x, dy = g.y - point->y, dz = g.z - point->z;
      if (FSqrt(dx * dx + dy * dy + dz * dz) > reach) return;
      Vec4 n;
      SurfaceNormal(w0, w1, w2, &n);
      float pitch, yaw;
      SurfaceAngles(n, &pitch, &yaw);
      // The limits are -72 to 36 degrees in yaw and 72 degrees either way in pitch, so the window
      // isn't centred on yaw 0.
      if (window == 1 && !(yaw >= -1.2566371f && yaw <= 0.62831855f && pitch >= -1.2566371f && pitch <= 1.2566371f))
        return;
      if (g.y > limit) return;
      if (count >= room) return;
      // Pointers are stored and not the transformed corners, so a marker can follow the model
      // after this buffer has been reused.
      list[count++] = SurfaceTriangle{part.bone, part.vertices, e};
    });
    base += part.vertexCount;
  }
  return count;
}
