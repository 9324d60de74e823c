// The shard meshes of the managers' model records.
#include "host/domains/particles/particles.h"

namespace host {

// Mesh k: eight vertices of a box around (6k - 50, -3k, 40 - 5k), two
// triangles, a group of another type that carries no records, and a quad;
// every fifth mesh has no other-type group, and the last mesh has no
// primitives at all.
namespace {

constexpr uint32_t kHead = 32, kVertices = 8;
constexpr uint32_t kPrims = kHead + kVertices * 6 + 2;  // vertex array padded to 4 bytes
uint32_t MeshSize(int k) { return kPrims + 16 + 2 * 32 + (k % 5 != 0 ? 16 : 0) + 16 + 40; }

}  // namespace

uint8_t* Particles::MakeMesh(int k) {
  const bool empty = k == kShardMeshes - 1;
  const bool other = k % 5 != 0;
  const uint32_t prims = kPrims;
  const uint32_t size = MeshSize(k);
  auto* record = static_cast<uint8_t*>(host().Record(size, "shard-mesh:" + std::to_string(k)));
  const GuestBytes m = host().guest().HostBytes(record, size);
  m.Fill(0, size, 0);
  m.Put32(4, prims);
  m.Put32(8, kHead);
  auto put = [&m](size_t at, int v) { m.Put16(at, static_cast<uint16_t>(v)); };
  const int cx = 6 * k - 50, cy = -3 * k, cz = 40 - 5 * k;
  for (int v = 0; v < 8; ++v) {
    const size_t p = kHead + 6 * static_cast<size_t>(v);
    put(p, cx + ((v & 1) ? 7 + k : -5));
    put(p + 2, cy + ((v & 2) ? 9 : -4 - k));
    put(p + 4, cz + ((v & 4) ? 3 : -11));
  }
  if (empty) return record;
  size_t g = prims;
  m.Put8(g + 1, 2);
  put(g + 2, 2);
  const int tri[2][3] = {{0, 1, 2}, {3, 5, 6}};
  for (size_t t = 0; t < 2; ++t)
    for (size_t c = 0; c < 3; ++c) put(g + 16 + 32 * t + 12 + 2 * c, tri[t][c]);
  g += 16 + 64;
  int total = 3;
  if (other) {
    m.Put8(g + 1, 4);
    put(g + 2, 1);
    g += 16;
    total += 1;
  }
  m.Put8(g + 1, 6);
  put(g + 2, 1);
  const int quad[4] = {4, 5, 7, 6};
  for (size_t c = 0; c < 4; ++c) put(g + 16 + 16 + 2 * c, quad[c]);
  put(16, total);
  return record;
}

std::array<double, 4> Particles::ShardCentroid(int k) const {
  // The host's record as the plug-in may have left it: an offset or count
  // that leads outside it ends the walk.
  const GuestBytes m = host().guest().HostBytes(meshes_.at(static_cast<size_t>(k)), MeshSize(k));
  const size_t verts = m.U32(8);
  const int total = m.S16(16);
  double acc[3] = {0, 0, 0};
  auto corners = [&](size_t rec, int first, int n) {
    for (int c = 0; c < n; ++c) {
      const size_t at = rec + static_cast<size_t>(first + 2 * c);
      if (!m.Has(at, 2)) return false;
      const size_t v = verts + 6 * static_cast<uint16_t>(m.S16(at));
      if (!m.Has(v, 6)) return false;
      for (int a = 0; a < 3; ++a) acc[a] += m.S16(v + 2 * static_cast<size_t>(a)) / static_cast<double>(n);
    }
    return true;
  };
  size_t g = m.U32(4);
  for (int seen = 0; seen < total && m.Has(g, 16);) {
    const int type = m.U8(g + 1), count = m.S16(g + 2);
    if (count <= 0) break;
    size_t rec = g + 16;
    bool inside = true;
    for (int n = 0; n < count && inside && (type == 2 || type == 6); ++n) {
      inside = corners(rec, type == 2 ? 12 : 16, type == 2 ? 3 : 4);
      rec += type == 2 ? 32 : 40;
    }
    if (!inside) break;
    g = rec;
    seen += count;
  }
  if (total > 0)
    for (double& a : acc) a /= total;
  return {acc[0], acc[1], acc[2], 1.0};
}

}  // namespace host
