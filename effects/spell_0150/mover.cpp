// The beam mover: the tip's path ring, its anchors and the hit test against
// the target model's triangles.
#include <string.h>

#include "effects/spell_0150/spell0150.h"
#include "frame/host_table.h"

namespace {

constexpr float kTick = 0.033333335f;

void MoverEvaluate(EgoEvalContext* c) { EgoLzrMvEvaluate(c); }

// Brings a matrix node current with a context of its own.
void MatCurrent(EgoMat* m, uint8_t frame) {
  EgoEvalContext c = {m, 0, frame, {0, 0}};
  EgoStdMatEvaluate(&c);
}

}  // namespace

EGO_CLASS(EgoLzrMvClass, "EgoLzrMv", EgoRingClass, ego_slot::StubEmpty, MoverEvaluate);

// Hands out room for n elements at the write index, in two spans when it runs past the buffer's
// end. With a capacity of 8, a write index of 6 and n of 4, first covers slots 6 and 7, second
// covers 0 and 1, and the write index becomes 2. A count above the capacity reserves nothing and
// sets firstLength to 0, leaving the other result fields untouched.
void Spell0150RingReserve(Spell0150ReserveRecord* r) {
  Spell0150Ring* g = r->ring;
  const int32_t cap = g->capacity;
  const int32_t n = r->count;
  if (n > cap) {
    r->firstLength = 0;
    return;
  }
  r->first = g->buffer + static_cast<uint32_t>(g->writeIndex) * g->elementSize;
  const int32_t end = g->writeIndex + n;
  if (end <= cap) {
    r->firstLength = static_cast<uint16_t>(n);
    r->secondLength = 0;
    g->writeIndex = static_cast<uint16_t>(end == cap ? 0 : end);
  } else {
    r->second = g->buffer;
    r->firstLength = static_cast<uint16_t>(cap - g->writeIndex);
    r->secondLength = static_cast<uint16_t>(n - r->firstLength);
    g->writeIndex = static_cast<uint16_t>(end - cap);
  }
  if (g->fillCount < cap) {
    const int32_t fill = g->fillCount + n;
    g->fillCount = static_cast<uint16_t>(fill > cap ? cap : fill);
  } else {
    // Once the ring is full, a new element replaces the oldest. With a capacity of 4, the fifth
    // single element goes into slot 0, and writeIndex and oldestIndex both become 1.
    g->oldestIndex = g->writeIndex;
  }
}

void Spell0150RingSpans(Spell0150SpanRecord* r) {
  Spell0150Ring* g = r->ring;
  const int32_t cap = g->capacity;
  r->first = g->buffer + static_cast<uint32_t>(g->oldestIndex) * g->elementSize;
  if (g->oldestIndex + g->fillCount > cap) {
    r->firstLength = static_cast<uint16_t>(cap - g->oldestIndex);
    r->secondLength = static_cast<uint16_t>(g->fillCount - r->firstLength);
    r->second = g->buffer;
  } else {
    r->firstLength = g->fillCount;
    r->secondLength = 0;
    // The empty second span still gets an address: with the oldest at 0 it lies just past the
    // newest element, which Spell0150Newest relies on.
    r->second = g->buffer + static_cast<uint32_t>(g->fillCount) * g->elementSize;
  }
}

Vec4* Spell0150Newest(Spell0150Ring* ring) {
  Spell0150SpanRecord s = {ring, 0, 0, nullptr, nullptr};
  Spell0150RingSpans(&s);
  // With a secondLength of 0 this steps back from the second span's address to the last element of
  // the first: slot 2 for three points without a wrap. The ring must hold at least one point.
  return reinterpret_cast<Vec4*>(s.second + (static_cast<int32_t>(s.secondLength) - 1) * ring->elementSize);
}

bool Spell0150LargeKind(int32_t kind) { return kind == 4209 || kind == 4232 || kind == 4233 || kind == 4236; }

void EgoLzrMvInit(const EgoLzrMvRecord& r) {
  EgoLzrMv* v = r.node;
  EgoNodeLink(v, r.parent);
  v->buffer = r.store;
  v->capacity = r.capacity;
  v->elementSize = r.elementSize;
  v->writeIndex = v->fillCount = v->oldestIndex = 0;
  v->tipFrame = r.tipFrame;
  v->origin = r.origin;
  v->time = v->timeFactor = 0.0f;
  v->anchorCount = 0;
  v->moving = 1;
  v->target = r.target;
  v->targetKind = Host::CharacterGetKind(r.target->character);
  v->modelBuffer = nullptr;
  if (Spell0150LargeKind(v->targetKind)) {
    v->modelBuffer = r.modelBuffer;
    // The model is recorded once, into the caller's buffer, which EgoLzrMvHitTest later walks as a
    // part list. The buffer must therefore outlive the node's use of it.
    Host::DrawRecordModel(r.modelBuffer, r.target->object, 0, 0);
  }
}

namespace {

// The newest point of a large target: the tip's path in the target's model
// frame, tested against its triangles.
Vec4 LargeTargetPoint(EgoLzrMv* v, const Vec4& local, int32_t* hit) {
  void* object = v->target->object;
  const int32_t lowest = v->targetKind == 4233 ? 1 : 0;
  Vec4 p0;
  Host::VecTransform(&p0, &v->tipFrame->world, &local);
  Mat4 m;
  Host::ActorGetMatrix(object, &m);
  const float k = 100.0f * Host::ActorGetScaleX(object) * (1.0f / Host::ActorGetScale(object));
  Mat4 mt;
  Host::MatTranspose(&mt, &m);
  Vec4 a, b;
  Host::VecTransform(&a, &mt, &p0);
  Host::VecScale(&a, &a, k);
  a.w = 1.0f;
  Host::VecTransform(&b, &mt, EgoRow(&v->origin->world, 3));
  Host::VecScale(&b, &b, k);
  // The ray runs from the origin through the tip to twice that distance, so a surface beyond the
  // tip is still reached. Its far end, a, remains the result when the hit test finds nothing.
  const Vec4 dir = {(a.x - b.x) * 2.0f, (a.y - b.y) * 2.0f, (a.z - b.z) * 2.0f, (a.w - b.w) * 2.0f};
  a = Vec4{b.x + dir.x, b.y + dir.y, b.z + dir.z, b.w + dir.w};
  *hit = EgoLzrMvHitTest(v->modelBuffer, &dir, &b, &a, lowest);
  Vec4 p;
  Host::VecTransform(&p, &m, &a);
  // Here w is the point's fade state: a hit enters at the threshold, so FadePoints starts on it in
  // the same evaluation.
  p.w = *hit ? kLzrFadingPoint : 1.0f;
  return p;
}

void FadePoints(EgoLzrMv* v) {
  Spell0150SpanRecord s = {v, 0, 0, nullptr, nullptr};
  Spell0150RingSpans(&s);
  const uint8_t* spans[2] = {s.first, s.second};
  const uint16_t lengths[2] = {s.firstLength, s.secondLength};
  for (int k = 0; k < 2; ++k)
    for (uint16_t i = 0; i < lengths[k]; ++i) {
      Vec4* p = reinterpret_cast<Vec4*>(const_cast<uint8_t*>(spans[k]) + i * v->elementSize);
      if (p->w > kLzrFadingPoint) continue;
      p->w -= 0.03f;
      if (p->w < 0.0f) p->w = 0.0f;
    }
}

}  // namespace

void EgoLzrMvEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (c->changed != 1) return;
  EgoLzrMv* v = static_cast<EgoLzrMv*>(c->object);
  MatCurrent(v->tipFrame, c->frame);
  MatCurrent(v->origin, c->frame);
  if (EgoPauseFlag) return;
  if (v->moving != 0) {
    v->hit = 0;
    // Since timeFactor is the square of the time, the tip's local y grows faster and faster: at a
    // time of 0.5 it is 30 * 0.25 = 7.5.
    const Vec4 local = {10.0f, 30.0f * v->timeFactor, 0.0f, 1.0f};
    Vec4 p;
    if (Spell0150LargeKind(v->targetKind)) {
      p = LargeTargetPoint(v, local, &v->hit);
    } else {
      Host::VecTransform(&p, &v->tipFrame->world, &local);
      p.y = EgoCasterHeight;
      p.w = kLzrFadingPoint;
      v->hit = 1;
    }
    Spell0150ReserveRecord q = {v, 1, 0, 0, nullptr, nullptr};
    Spell0150RingReserve(&q);
    memcpy(q.first, &p, sizeof p);
    Vec4 d;
    Host::VecSub(&d, &p, EgoRow(&v->origin->world, 3));
    Host::VecNormalize(&v->direction, &d);
    v->direction.w = 1.0f;
    // At most one anchor is taken per evaluation, when timeFactor reaches the next tenth. The
    // first comes at 0; the second needs ten ticks, as 9/30 squared is 0.09 and 10/30 squared is
    // 0.111.
    if (v->anchorCount < kLzrAnchors && v->timeFactor >= 0.1f * static_cast<float>(v->anchorCount)) {
      v->anchors[v->anchorCount] = Vec4{p.x, p.y, p.z, v->hit ? 1.0f : 0.0f};
      ++v->anchorCount;
    }
  }
  FadePoints(v);
  v->time += kTick;
  v->timeFactor = v->time * v->time;
}

namespace {

// The working values of the hit test, in the host's scratch.
struct HitScratch {
  Vec4 e01, e12, e20, n, x, d, cross;
  Mat4 mp;
};
// The limit must match the size given to ScratchAlloc and ScratchRelease in EgoLzrMvHitTest.
static_assert(sizeof(HitScratch) <= 220);

float Dot(const Vec4* a, const Vec4* b) { return Host::VecDot(a, b); }
Vec4 Sub(const Vec4& a, const Vec4& b) { return Vec4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }

// Whether X lies inside the triangle: no edge sees it on its outer side.
bool Inside(HitScratch* s, const Vec4* v0, const Vec4* v1, const Vec4* v2) {
  const Vec4* edges[3] = {&s->e01, &s->e12, &s->e20};
  const Vec4* ends[3] = {v1, v2, v0};
  bool inside = true;
  for (int k = 0; k < 3; ++k) {
    // The offset is taken from the edge's end, though any point on the edge would serve. A dot
    // product of 0 means X is on the edge's line and counts as inside. The normal comes from the
    // same edges, so either winding works.
    s->d = Sub(s->x, *ends[k]);
    Host::VecCross(&s->cross, edges[k], &s->d);
    if (Dot(&s->n, &s->cross) < 0.0f) inside = false;
  }
  return inside;
}

}  // namespace

int32_t EgoLzrMvHitTest(void* model, const Vec4* direction, const Vec4* origin, Vec4* end, int32_t lowest) {
  auto* s = static_cast<HitScratch*>(Host::ScratchAlloc(220));
  // The ray parameter counts backwards, as X is origin minus at times direction: a plane halfway
  // along the ray gives -0.5. With lowest 0, at must exceed -1 and the largest wins; with lowest
  // 1, it must not exceed 1 and the smallest wins.
  float best = lowest == 1 ? 1.0f : -1.0f;
  int32_t found = 0;
  const Vec4 d = {direction->x, direction->y, direction->z, 0.0f};
  const Vec4 o = {origin->x, origin->y, origin->z, 1.0f};
  const auto* list = static_cast<const uint8_t*>(model);
  const uint32_t parts = list[4];
  bool stop = false;
  for (uint32_t k = 0; k < parts && !stop; ++k) {
    const ModelPartRecord& part = ModelParts(reinterpret_cast<const ModelPartListHead*>(list))[k];
    const auto* mesh = static_cast<const uint8_t*>(Host::HandleResolve(static_cast<int32_t>(part.meshHandle)));
    memcpy(&s->mp, Host::HandleResolve(static_cast<int32_t>(part.matrixHandle)), sizeof(Mat4));
    // The position row is scaled in the scratch copy, so the matrix behind the handle keeps its
    // values.
    for (int i = 12; i < 15; ++i) s->mp.m[i] *= 1000.0f;
    Mat4 mt;
    Host::MatTranspose(&mt, &s->mp);
    Vec4 dl, ol;
    Host::VecTransform(&dl, &mt, &d);
    Host::VecTransform(&ol, &mt, &o);
    const ModelPartMesh* head = reinterpret_cast<const ModelPartMesh*>(mesh);
    const auto* vertices = reinterpret_cast<const Vec4*>(mesh + head->vertexOffset);
    const uint8_t* section = mesh + head->sectionOffset;
    for (;;) {
      const auto* sec = reinterpret_cast<const ModelPartSection*>(section);
      if (sec->type == kPrimSectionEnd) break;
      if (sec->type != kPrimSectionTriangles) {
        // Another section type ends the search in the remaining parts too. Breaking out, rather
        // than returning, lets the scratch be released, and a hit found earlier still counts.
        stop = true;
        break;
      }
      const auto* tri = reinterpret_cast<const ModelTriangle*>(section + sizeof(ModelPartSection));
      for (uint16_t t = 0; t < sec->count; ++t) {
        const Vec4* v0 = &vertices[tri[t].vertex[0]];
        const Vec4* v1 = &vertices[tri[t].vertex[1]];
        const Vec4* v2 = &vertices[tri[t].vertex[2]];
        s->e01 = Sub(*v1, *v0);
        s->e12 = Sub(*v2, *v1);
        s->e20 = Sub(*v0, *v2);
        Host::VecCross(&s->n, &s->e01, &s->e12);
        // A ray parallel to the triangle's plane never meets it.
        const float along = Dot(&s->n, &dl);
        if (along == 0.0f) continue;
        const float at = (Dot(&s->n, &ol) - Dot(&s->n, v0)) / along;
        s->x = Vec4{ol.x - at * dl.x, ol.y - at * dl.y, ol.z - at * dl.z, ol.w - at * dl.w};
        if (!Inside(s, v0, v1, v2)) continue;
        if ((lowest == 1 && at <= best) || (lowest == 0 && at > best)) {
          best = at;
          found = 1;
          // The end point is written here and nowhere else, so the caller's value survives when 0
          // is returned.
          Host::VecTransform(end, &s->mp, &s->x);
        }
      }
      section += ModelPartSectionSize(*sec);
    }
  }
  Host::ScratchRelease(220);
  return found;
}
