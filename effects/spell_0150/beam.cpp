// The beam: the ribbon along the mover's path, the bolt and the fan of its
// draw hooks, and the spark and sprite particles at a tip that hits, all
// through the host's primitive cache.
#include <string.h>

#include "effects/spell_0150/spell0150.h"
#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"

// Keeps a beam node up to date and draws it in two ways. EgoLzrEvaluate refreshes the matrices and
// the mover, then draws spark, ribbon and particles; the bolt and the fan are drawn from host
// hooks that EgoLzrInit adds and that remove themselves once alpha is zero or less. Ribbon, bolt
// and fan are built in buffers of their own and, like the spark, go through MeshDraw, which
// updates or builds the primitive under a key. The buffers and the particle high-water count are
// shared by all beams.
constinit uint32_t Spell0150ParticleHighWater = 0;
// One buffer per shape, not per beam: a build clears and refills it, so it holds only the latest
// build of that shape.
alignas(16) constinit uint8_t LzrRibbonMesh[kLzrMeshBytes] = {};
alignas(16) constinit uint8_t LzrBoltMesh[kLzrMeshBytes] = {};
alignas(16) constinit uint8_t LzrFanMesh[kLzrMeshBytes] = {};

namespace {

void BeamEvaluate(EgoEvalContext* c) { EgoLzrEvaluate(c); }
void BeamRelease(EgoEvalContext* c) { EgoLzrRelease(c); }

// Runs the matrix's evaluation directly for this frame, so that the draws that follow do not read
// an older world matrix.
void MatCurrent(EgoMat* m, uint8_t frame) {
  EgoEvalContext c = {m, 0, frame, {0, 0}};
  EgoStdMatEvaluate(&c);
}

uint64_t KeyOf(EgoLzr* z, int32_t id) { return Host::PrimCacheMakeKey(z, id); }
// The key is the address of the particle's two player words, so the beam must stay at the same
// place in memory until EgoLzrRelease has run.
uint64_t PlayerKey(const uint16_t* player) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(player)); }

void Release(uint64_t key) {
  HostLock lock;
  Host::PrimCacheRelease(key);
}

// The view-frame matrix: the view copy times the frame's world matrix.
void ViewFrame(Mat4* out, EgoLzr* z) { Host::MatMultiply(out, &EgoViewCopy, &z->frame->world); }

// Draw parameters with the fields every caller fills the same way.
PrimDrawParams Params(uint32_t flags, uint32_t blend, const void* vertices, const void* third, const Mat4* matrix) {
  // Starts from zero, so matrix slots and other fields not set here stay empty until the caller
  // fills them.
  PrimDrawParams p = {};
  p.drawFlags = flags;
  p.contextWord = *DrawContextWord;
  p.blend = static_cast<uint16_t>(blend & 0xff);
  p.colourFactor = kPrimNeutralColour;
  p.particleCursor = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ParticleCursor));
  p.vertexSection = vertices;
  p.thirdSection = third;
  p.matrix = matrix;
  return p;
}

// Draws a mesh under its key: an update and a draw when the host holds it,
// else a build with the given bits.
void MeshDraw(uint64_t key, PrimMeshSource* source, PrimDrawParams* params, bool flagged, PrimMesh* mesh,
              uint16_t vertices, uint16_t entries, uint32_t blend) {
  int32_t found;
  {
    HostLock lock;
    found = Host::PrimCacheFind(key);
  }
  // A held primitive is refreshed from source before it is drawn. The counts in the mesh stay the
  // real ones on this path; only a build replaces them.
  if (found != 0) {
    {
      HostLock lock;
      Host::PrimCacheUpdateMesh(key, source, params);
    }
    HostLock lock;
    if (flagged)
      Host::PrimCacheDrawFlags(key, static_cast<int32_t>(0x80000000u));
    else
      Host::PrimCacheDraw(key);
    return;
  }
  // A first build makes the primitive with its capacity.
  if (mesh != nullptr) {
    // The counts are raised to the capacity so that a later call with more points can still be an
    // update of the same primitive. Callers with a fixed shape pass a null mesh and keep their
    // counts.
    mesh->vertexCount = vertices;
    reinterpret_cast<PrimStripSection*>(reinterpret_cast<uint8_t*>(mesh) + mesh->stripOffset)->entryCount = entries;
  }
  // The build bits join those for the blend code with those for the matrix, which may be null: the
  // ribbon passes null unless the mode is 1.
  int32_t bits;
  {
    HostLock lock;
    bits = Host::PrimBlendBits(static_cast<int32_t>(blend));
  }
  {
    HostLock lock;
    bits |= Host::PrimModeBits(params->matrix);
  }
  HostLock lock;
  Host::PrimCacheBuildMesh(key, source, params, bits);
}

// A mesh header in a cleared buffer: vertices at 0x28, the strip section
// right after them.
PrimMesh* MeshBegin(uint8_t* buffer, uint16_t vertices, uint16_t blend) {
  // The buffer must hold kLzrMeshBytes, as all of it is cleared. The strip offset follows from the
  // vertex count given here: 15 vertices take 240 bytes, so the strip section starts at 0x28 +
  // 0xf0 = 0x118. Lowering vertexCount afterwards does not move it, which the fan relies on.
  memset(buffer, 0, kLzrMeshBytes);
  auto* m = reinterpret_cast<PrimMesh*>(buffer);
  m->one = 1;
  m->vertexCount = vertices;
  m->blendCode = blend;
  m->vertexOffset = kPrimMeshVertexOffset;
  m->stripOffset = kPrimMeshVertexOffset + 16u * vertices;
  return m;
}
Vec4* MeshVertices(PrimMesh* m) { return reinterpret_cast<Vec4*>(reinterpret_cast<uint8_t*>(m) + m->vertexOffset); }
PrimStripSection* MeshStrip(PrimMesh* m) {
  return reinterpret_cast<PrimStripSection*>(reinterpret_cast<uint8_t*>(m) + m->stripOffset);
}
PrimStripEntry* MeshEntries(PrimMesh* m) { return reinterpret_cast<PrimStripEntry*>(MeshStrip(m) + 1); }
// The strip section's type, and the end marker after its entries.
void MeshEnd(PrimMesh* m) {
  // entryCount must be set before this, because the end marker is placed by it.
  PrimStripSection* s = MeshStrip(m);
  s->type = kPrimSectionStrips;
  auto* end = reinterpret_cast<PrimSectionEnd*>(MeshEntries(m) + s->entryCount);
  end->type = kPrimSectionEnd;
}
// Colour i belongs to corner i, so both arrays have to be given in the same corner order.
void Entry(PrimStripEntry* e, const uint32_t (&colours)[4], uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  memcpy(e->colour, colours, sizeof colours);
  e->vertex[0] = a, e->vertex[1] = b, e->vertex[2] = c, e->vertex[3] = d;
}

uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00ffffffu) | (alpha & 0xff) << 24; }

// Draws the spark model at the tip, turned by two new random angles on each call. The rows are
// scaled before the tip is written into row 3, so the scale does not touch the position.
void SparkDraw(EgoLzr* z, const Vec4& tip, float a) {
  const int32_t angles[3] = {Host::RandomInt(), Host::RandomInt(), 0};
  Mat4 r, m;
  EgoRotMatrix(&r, angles);
  Host::MatMultiply(&m, &r, &z->frame->world);
  for (int i = 0; i < 3; ++i) Host::VecScale(EgoRow(&m, i), EgoRow(&m, i), 0.0004f);
  *EgoRow(&m, 3) = tip;
  // The product is written back into m, so its old value is read from a copy.
  const Mat4 placed = m;
  Host::MatMultiply(&m, &EgoViewCopy, &placed);
  const PrimMesh* spark = z->spark;
  // Bit 0 of the model's flags adds 0x80, and bit 1 takes 0x10 away: flags of 1 give 0x90, flags
  // of 2 give 0.
  const uint32_t flags = ((spark->flags & 1) ? 0x80u : 0u) | ((spark->flags & 2) ? 0u : 0x10u);
  const auto* base = reinterpret_cast<const uint8_t*>(spark);
  PrimDrawParams p = Params(flags, spark->blendCode, base + spark->vertexOffset, base + spark->thirdOffset, &m);
  // An alpha of 1.0 becomes 128 and 0.5 becomes 64 in the top byte.
  p.colourFactor = WithAlpha(kPrimNeutralColour, static_cast<uint32_t>(static_cast<int32_t>(a * 128.0f)));
  for (int i = 0; i < 4; ++i) p.matrixSlot[i] = &m;
  PrimMeshSource source = {};
  source.mesh = const_cast<PrimMesh*>(spark);
  // The model is shared and const, so no mesh is passed for MeshDraw to write counts into; this is
  // what makes the const_cast above harmless.
  MeshDraw(KeyOf(z, kLzrSparkId), &source, &p, false, nullptr, 0, 0, spark->blendCode);
}

// One particle spawned at the tip.
void Spawn(EgoLzr* z, EgoLzrMv* v, const Vec4& tip, float a) {
  // The slots form a ring of 64: the 65th spawn, with the counter at 64, takes slot 0 again and
  // replaces the oldest particle.
  const int i = z->spawnCounter & 63;
  // Cleared so that the new particle does not go on from the player state of the one it replaces.
  z->players[i][0] = z->players[i][1] = 0;
  z->positions[i] = tip;
  Vec4& vel = z->velocities[i];
  const float r1 = Host::RandomFloat();
  if (z->mode == 1) {
    // In mode 1 the particle flies back against the mover's direction: an r1 of 1.49 scales it by
    // -5.5. The three lines below add a scatter that is zero at 1.49.
    Host::VecScale(&vel, &v->direction, -((r1 - 0.99f) * 5.0f + 3.0f));
    vel.x += (Host::RandomFloat() - 1.49f) * 3.0f;
    vel.y += (Host::RandomFloat() - 1.49f) * 3.0f;
    vel.z += (Host::RandomFloat() - 1.49f) * 3.0f;
  } else {
    // In the other modes x and z only drift, with no drift at a random value of 1.49, while y gets
    // the real speed, -5 at that same value.
    vel.x = (0.1f - (r1 - 0.99f) * 0.2f) * 0.1f;
    vel.z = (0.1f - (Host::RandomFloat() - 0.99f) * 0.2f) * 0.1f;
    vel.y = -((Host::RandomFloat() - 0.99f) * 8.0f + 1.0f);
  }
  // The w of a velocity is not motion but the particle's opacity, which Particles fades.
  vel.w = a;
  ++z->spawnCounter;
}

void Particles(EgoLzr* z, EgoLzrMv* v, const Vec4& tip, float a) {
  // The countdown is set back to 1 after a spawn, so each unpaused call spawns one to four
  // particles, and a pause holds it at 1 and spawns none.
  if (!EgoPauseFlag) --z->spawnCountdown;
  if (z->spawnCountdown <= 0) {
    const int32_t n = (Host::RandomInt() & 3) + 1;
    for (int32_t k = 0; k < n; ++k) Spawn(z, v, tip, a);
    z->spawnCountdown = 1;
  }
  Mat4 vf;
  ViewFrame(&vf, z);
  const uint32_t count = z->spawnCounter < kLzrParticles ? z->spawnCounter : kLzrParticles;
  // Raised here and read by EgoLzrRelease as the number of player keys to release.
  if (count > Spell0150ParticleHighWater) Spell0150ParticleHighWater = count;
  Mat4 pm = {};
  SpriteDrawParams d = {};
  d.drawFlags = kSpriteDrawFlag;
  d.matrix = &pm;
  d.workBuffer = ParticleCursor;
  d.depthMatrix = &pm;
  for (uint32_t i = 0; i < count; ++i) {
    Vec4& vel = z->velocities[i];
    // A particle that starts at 1.0 is drawn for 20 unpaused calls, its byte going from 255 down
    // to 1. After that it is skipped, and no longer moves, until its slot is used again.
    const uint8_t b = static_cast<uint8_t>(static_cast<int32_t>(vel.w * 255.0f));
    if (b == 0) continue;
    // The sprite grows as it fades: 0.015 at full opacity, 0.025 at 0.75, towards 0.055 at the
    // end.
    const float s = (1.0f - vel.w) * 0.04f + 0.015f;
    pm = Mat4{};
    pm.m[0] = pm.m[5] = pm.m[10] = s;
    // Only the position goes through the view-frame matrix; the axes keep the plain scale, so the
    // sprite is not turned with the frame.
    Host::VecTransform(EgoRow(&pm, 3), &vf, &z->positions[i]);
    d.color[0] = d.color[1] = d.color[2] = 0x80;
    d.color[3] = b;
    FrameSequencePlay(z->players[i], z->particleFrames, &d);
    // While paused the particles are still drawn, but neither move nor fade.
    if (EgoPauseFlag) continue;
    z->positions[i].x += vel.x;
    z->positions[i].y += vel.y;
    z->positions[i].z += vel.z;
    vel.y *= 0.85f;
    if (z->mode == 1) {
      vel.x *= 0.85f;
      vel.z *= 0.85f;
    }
    vel.w *= 0.75f;
  }
  // The sprites share one work buffer position through d, and it is handed back here so that later
  // draws go on from where the sprites ended.
  ParticleCursor = static_cast<uint8_t*>(d.workBuffer);
}

}  // namespace

EGO_CLASS(EgoLzrClass, "EgoLzr", EgoCtrlClass, BeamRelease, BeamEvaluate);

// The node keeps the pointers it is given, so frame, mover, origin and spark must outlive the beam
// and its two hooks.
void EgoLzrInit(const EgoLzrRecord& r) {
  EgoLzr* z = r.node;
  EgoNodeLink(z, r.parent);
  z->frame = r.frame;
  z->mover = r.mover;
  z->origin = r.origin;
  z->particleFrames = r.particleFrames;
  z->spark = static_cast<const PrimMesh*>(r.spark);
  z->spawnCountdown = 0;
  z->spawnCounter = 0;
  z->alpha = z->intensity = 1.0f;
  // The host hands each hook the beam as its first word.
  z->boltHook = Host::DrawHookAdd(reinterpret_cast<void*>(&EgoLzrBoltDraw), z, 0, 0);
  z->fanHook = Host::DrawHookAdd(reinterpret_cast<void*>(&EgoLzrFanDraw), z, 0, 0);
  z->mode = r.mode;
  // The core colour has no alpha byte, as EgoLzrRibbonDraw puts one in from the intensity; the
  // edge colour is used as it is, with alpha 0.
  z->coreColour = r.mode == 1 ? 0x8080f0u : 0x28u;
  z->edgeColour = r.mode == 1 ? 0x202020u : 0x32u;
}

void EgoLzrEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  // Nothing is drawn unless the base evaluation reports a change, so a repeated evaluation does
  // not draw or spawn a second time.
  if (c->changed != 1) return;
  EgoLzr* z = static_cast<EgoLzr*>(c->object);
  EgoLzrMv* v = z->mover;
  const float a = z->alpha;
  // Frame, mover and origin are brought up to date in this order before the newest point is read.
  // The bolt and fan hooks read the same three objects without evaluating them.
  MatCurrent(z->frame, c->frame);
  EgoEvalContext mc = {v, 0, c->frame, {0, 0}};
  EgoLzrMvEvaluate(&mc);
  MatCurrent(z->origin, c->frame);
  // A path point's w is its fade, so the copy used as a position gets 1 instead.
  Vec4 tip = *Spell0150Newest(v);
  tip.w = 1.0f;
  if (v->hit != 0) SparkDraw(z, tip, a);
  // A ribbon segment needs two points.
  if (v->fillCount >= 2) EgoLzrRibbonDraw(z, v);
  if (v->hit != 0) Particles(z, v, tip, a);
}

// Builds a flat strip along the path with three vertices per point: the centre and one on either
// side. The ring's two spans are first joined into one list from oldest to newest, which must not
// exceed kLzrPathPoints.
void EgoLzrRibbonDraw(EgoLzr* z, EgoLzrMv* v) {
  Spell0150SpanRecord s = {v, 0, 0, nullptr, nullptr};
  Spell0150RingSpans(&s);
  Mat4 vf;
  ViewFrame(&vf, z);
  PrimMesh* m = MeshBegin(LzrRibbonMesh, static_cast<uint16_t>(3 * v->fillCount), 0x44);
  // An intensity of 1.0 gives alpha 100, or 0x64, so mode 1 has a core colour of 0x648080f0.
  const uint32_t cc = static_cast<uint32_t>(static_cast<int32_t>(z->intensity * 100.0f)) << 24 | z->coreColour;
  const uint32_t ce = z->edgeColour;
  const uint32_t colours[4] = {cc, ce, cc, ce};
  Vec4* out = MeshVertices(m);
  PrimStripEntry* entries = MeshEntries(m);
  uint16_t count = 0;
  const Vec4* points[kLzrPathPoints];
  int n = 0;
  for (uint16_t i = 0; i < s.firstLength; ++i) points[n++] = reinterpret_cast<const Vec4*>(s.first + 16 * i);
  for (uint16_t i = 0; i < s.secondLength; ++i) points[n++] = reinterpret_cast<const Vec4*>(s.second + 16 * i);
  float side_x = 0.0f, side_z = 0.0f;  // the last segment's direction, for the newest point
  for (int j = 0; j < n; ++j) {
    const Vec4& p = *points[j];
    if (j + 1 < n) {
      const Vec4& q = *points[j + 1];
      const float dx = q.x - p.x, dz = q.z - p.z;
      // The side vector is the horizontal direction turned by a right angle and made 2 long: dx 3
      // and dz 4 give 1.6 and -1.2. The newest point has no successor and keeps the side of the
      // segment before it.
      const float len = FSqrt(dx * dx + dz * dz);
      // A point with no horizontal distance to its successor has no side.
      side_x = len == 0.0f ? 0.0f : 2.0f * dz / len;
      side_z = len == 0.0f ? 0.0f : -2.0f * dx / len;
    }
    // The ribbon narrows as w rises: w 0 gives the full 2 units to each side, w 0.25 gives 1.5,
    // and w 1 gives none.
    const float k = 1.0f - p.w;
    const float sx = side_x * k, sz = side_z * k;
    out[3 * j] = Vec4{p.x, p.y - 0.1f, p.z, p.w};
    out[3 * j + 1] = Vec4{p.x + sx, p.y - 0.1f, p.z + sz, 1.0f};
    out[3 * j + 2] = Vec4{p.x - sx, p.y - 0.1f, p.z - sz, 1.0f};
    // A segment is left out if either of its ends has faded past kLzrFadingPoint; its vertices are
    // still written, so the numbering stays 3 per point.
    if (j >= 1 && points[j - 1]->w <= kLzrFadingPoint && p.w <= kLzrFadingPoint) {
      const uint16_t b = static_cast<uint16_t>(3 * j);
      // Two quads share the centre line: for j = 1 they are 0, 1, 3, 4 and 0, 2, 3, 5.
      Entry(&entries[count++], colours, b - 3, b - 2, b, b + 1);
      Entry(&entries[count++], colours, b - 3, b - 1, b, b + 2);
    }
  }
  MeshStrip(m)->entryCount = count;
  MeshEnd(m);
  Mat4 slots = vf;
  Mat4 lowered = vf;
  lowered.m[14] -= 10.0f;
  PrimDrawParams p = Params(0x404, 0x44, out, nullptr, z->mode == 1 ? &lowered : nullptr);
  for (auto& slot : p.matrixSlot) slot = &slots;
  PrimMeshSource source = {};
  source.mesh = m;
  const uint64_t key = KeyOf(z, kLzrRibbonId);
  // With no segment left the primitive is neither updated nor drawn, but stays in the cache until
  // EgoLzrRelease.
  if (count == 0) return;
  MeshDraw(key, &source, &p, true, m, kLzrRibbonCapacity, kLzrRibbonCapacity, 0x44);
}

void EgoLzrBoltBuild(EgoLzrBoltRecord* r) {
  PrimMesh* m = MeshBegin(r->mesh, kLzrBoltVertices, 0x48);
  const Vec4 o = {r->ox, r->oy, r->oz, 1.0f}, t = {r->tx, r->ty, r->tz, 1.0f};
  Vec4 a, b;
  Host::VecTransform(&a, r->matrix, &o);
  Host::VecTransform(&b, r->matrix, &t);
  const Vec4 d = {b.x - a.x, b.y - a.y, b.z - a.z, b.w - a.w};
  Vec4 n;
  Host::VecNormalize(&n, &d);
  const float j = r->width;
  // A right angle to the bolt in the xy plane. The width enters the outer offset s5 a second time,
  // so a width of 0.4 gives offsets of 0.4 and 0.8.
  const Vec4 s = {n.y * j, -n.x * j, 0.0f, 0.0f};
  const Vec4 s5 = {s.x * 5.0f * j, s.y * 5.0f * j, 0.0f, 0.0f};
  // Packs the first component into the lowest byte: {0.5, 0.125, 0, 0.1875} becomes 0x2f001f7f.
  auto pack = [](const float* c) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k)
      out |= (static_cast<uint32_t>(static_cast<int32_t>(c[k] * 255.0f)) & 0xff) << (8 * k);
    return out;
  };
  const uint32_t p0 = pack(r->c0), p1 = pack(r->c1), p2 = pack(r->c2);
  Vec4* v = MeshVertices(m);
  const Vec4 ends[2] = {a, {a.x + d.x, a.y + d.y, a.z + d.z, 1.0f}};
  // Five vertices run across each end, 0 to 4 at the first and 5 to 9 at the second.
  for (int e = 0; e < 2; ++e) {
    const Vec4& q = ends[e];
    v[5 * e + 0] = Vec4{q.x + s5.x, q.y + s5.y, q.z, 1.0f};
    v[5 * e + 1] = Vec4{q.x + s.x, q.y + s.y, q.z, 1.0f};
    v[5 * e + 2] = Vec4{q.x, q.y, q.z, 1.0f};
    v[5 * e + 3] = Vec4{q.x - s.x, q.y - s.y, q.z, 1.0f};
    v[5 * e + 4] = Vec4{q.x - s5.x, q.y - s5.y, q.z, 1.0f};
  }
  PrimStripEntry* entries = MeshEntries(m);
  // The colours across the bolt are p2, p0, p1, p0, p2, so it is symmetric about its centre line.
  const uint32_t c[4][2] = {{p2, p0}, {p0, p1}, {p1, p0}, {p0, p2}};
  for (uint16_t k = 0; k < kLzrBoltEntries; ++k) {
    const uint32_t colours[4] = {c[k][0], c[k][1], c[k][0], c[k][1]};
    Entry(&entries[k], colours, k, k + 1, k + 5, k + 6);
  }
  MeshStrip(m)->entryCount = kLzrBoltEntries;
  MeshEnd(m);
  // Moves the record's mesh pointer to a 16-byte boundary at least 16 bytes past the last entry,
  // so the caller can no longer find this mesh through it.
  const uintptr_t end = reinterpret_cast<uintptr_t>(entries + kLzrBoltEntries) + 0x1f;
  r->mesh = reinterpret_cast<uint8_t*>(end & ~uintptr_t{15});
}

void EgoLzrBoltDraw(EgoLzr* z) {
  // The hook ends itself: it can only be removed, and its primitive released, by a call with alpha
  // at zero or less.
  if (z->alpha <= 0.0f) {
    Host::DrawHookRemove(z->boltHook);
    Release(KeyOf(z, kLzrBoltId));
    return;
  }
  const float a = z->alpha;
  const Vec4 t = *Spell0150Newest(z->mover);
  const Vec4 o = *EgoRow(&z->origin->world, 3);
  Mat4 vf, identity;
  ViewFrame(&vf, z);
  const Mat4 vc = vf;
  // The ends stay in the frame's space during the build; the view-frame matrix is applied through
  // the draw parameters instead.
  Host::MatIdentity(&identity);
  const float c0[4] = {0.5f, 0.125f, 0.0f, 0.1875f * a};
  const float c1[4] = {0.9375f, 0.5f, 0.5f, a};
  const float c2[4] = {0.0f, 0.125f, 0.5f, 0.0f};
  // A new width on each draw makes the bolt flicker; a random value of 1.5 gives 0.25.
  const float width = (Host::RandomFloat() - 1.0f) * 0.3f + 0.1f;
  EgoLzrBoltRecord r = {LzrBoltMesh, &identity, c1, c0, c2, width, o.x, o.y, o.z, t.x, t.y, t.z};
  EgoLzrBoltBuild(&r);
  // Read from the buffer itself, since r.mesh has been moved on by the build.
  auto* m = reinterpret_cast<PrimMesh*>(LzrBoltMesh);
  PrimDrawParams p = Params(0x2404, m->blendCode, LzrBoltMesh + m->vertexOffset, LzrBoltMesh + m->thirdOffset, &vc);
  p.matrixSlot[0] = &vc;
  for (int i = 1; i < 5; ++i) p.matrixSlot[i] = &EgoRootMatrix.world;
  PrimMeshSource source = {};
  source.mesh = m;
  MeshDraw(KeyOf(z, kLzrBoltId), &source, &p, true, nullptr, 0, 0, 0x48);
}

void EgoLzrFanDraw(EgoLzr* z) {
  if (z->alpha <= 0.0f) {
    Host::DrawHookRemove(z->fanHook);
    Release(KeyOf(z, kLzrFanId));
    return;
  }
  EgoLzrMv* v = z->mover;
  // The fan spans at most the 16 newest points and needs two for its first triangle.
  const int n = v->fillCount < 16 ? v->fillCount : 16;
  if (n < 2) return;
  const float a = z->alpha;
  const Vec4 o = *EgoRow(&z->origin->world, 3);
  const Mat4 fw = z->frame->world;
  Mat4 vf;
  ViewFrame(&vf, z);
  const Mat4 vc = vf;
  PrimMesh* m = MeshBegin(LzrFanMesh, kLzrFanVertices, 0x48);
  MeshStrip(m)->entryCount = static_cast<uint16_t>(n - 1);
  Vec4* out = MeshVertices(m);
  out[0] = o;
  // The newest n points, newest first.
  Spell0150SpanRecord s = {v, 0, 0, nullptr, nullptr};
  Spell0150RingSpans(&s);
  const int total = s.firstLength + s.secondLength;
  for (int k = 0; k < n; ++k) {
    // With 20 points, 12 of them in the first span, k = 0 reads entry 7 of the second span and k =
    // 8 reads entry 11 of the first.
    const int at = total - 1 - k;
    const uint8_t* e = at < s.firstLength ? s.first + 16 * at : s.second + 16 * (at - s.firstLength);
    memcpy(&out[k + 1], e, 16);
    out[k + 1].w = 1.0f;
  }
  m->vertexCount = static_cast<uint16_t>(n + 1);
  uint32_t colour[kLzrFanVertices];
  colour[0] = PackColour(0, 0, 255, 0);
  // The alpha falls evenly from the newest point on: with n = 4 and a = 1 it is 64, 48, 32, 16.
  // The hub at the origin has alpha 0.
  for (int k = 1; k <= n; ++k)
    colour[k] = PackColour(0, 0, 255,
                           static_cast<uint32_t>(static_cast<int32_t>((64.0f / static_cast<float>(n)) *
                                                                      static_cast<float>(n - k + 1) * a)));
  PrimStripEntry* entries = MeshEntries(m);
  // Each triangle is a quad with the hub given twice, so n points make n - 1 entries, the first
  // being 0, 1, 0, 2.
  for (int k = 1; k < n; ++k) {
    const uint32_t colours[4] = {colour[0], colour[k], colour[0], colour[k + 1]};
    Entry(&entries[k - 1], colours, 0, static_cast<uint16_t>(k), 0, static_cast<uint16_t>(k + 1));
  }
  MeshEnd(m);
  PrimDrawParams p = Params(0x2404, 0x48, out, nullptr, &vc);
  p.matrixSlot[0] = &vc;
  for (int i = 1; i < 4; ++i) p.matrixSlot[i] = &fw;
  p.matrixSlot[4] = &vf;
  PrimMeshSource source = {};
  source.mesh = m;
  MeshDraw(KeyOf(z, kLzrFanId), &source, &p, true, m, kLzrFanVertices, kLzrFanEntries, 0x48);
}

// Releases the spark, the ribbon and the particle keys. The bolt and fan keys are left to their
// hooks, which hold the beam's address, so the beam must stay valid until both have run with alpha
// at zero or less.
void EgoLzrRelease(EgoEvalContext* c) {
  EgoLzr* z = static_cast<EgoLzr*>(c->object);
  Release(KeyOf(z, kLzrSparkId));
  Release(KeyOf(z, kLzrRibbonId));
  for (uint32_t i = 0; i < Spell0150ParticleHighWater; ++i) Release(PlayerKey(z->players[i]));
}
