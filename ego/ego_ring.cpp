// Ego ring and trail classes.
#include "ego/ego_ring.h"

#include "ego/ego_std.h"
#include "frame/frame.h"
#include "frame/host_table.h"

namespace {
// Keeps sprite elements or past positions in ring buffers and updates them at each evaluation. New
// slots come from EgoRingReserve, which also sets the read spans used by the later walk over the
// stored elements. The drawing forms emit while their time is below a limit, play each element's
// frame sequence through Play, and leave the tree once a pass has drawn nothing. Play keys its
// cache entries by element address, so elements must stay where they are. A drawing pass takes its
// work buffer from ParticleCursor and writes the pointer back afterwards.
constexpr float kTick = 1.0f / 30.0f;

void VecStk(EgoEvalContext* c) { EgoVecStkEvaluate(c); }
void DttTail(EgoEvalContext* c) { EgoDttTailEvaluate(c); }
void AncBld(EgoEvalContext* c) { EgoAncBldEvaluate(c); }
void AncBldB(EgoEvalContext* c) { EgoAncBldBEvaluate(c); }
void AncBldC(EgoEvalContext* c) { EgoAncBldCEvaluate(c); }
void AncBldCProj(EgoEvalContext* c) { EgoAncBldCProjEvaluate(c); }
void AncBldD(EgoEvalContext* c) { EgoAncBldDEvaluate(c); }

// Steps by the ring's own element size, not by sizeof, so a ring may store shorter elements;
// fields beyond that size then belong to the next slot and must not be touched.
EgoAncBldElement* At(uint8_t* span, uint32_t i, uint16_t size) {
  return reinterpret_cast<EgoAncBldElement*>(span + i * size);
}

// Every stored element, oldest first, over both read spans.
template <class F>
void ForEachStored(EgoRing* r, F f) {
  for (uint32_t i = 0; i < r->firstReadLength; ++i) f(At(r->firstRead, i, r->elementSize));
  for (uint32_t i = 0; i < r->secondReadLength; ++i) f(At(r->secondRead, i, r->elementSize));
}
// Every element of the last reservation, over both of its spans.
template <class F>
void ForEachNew(const EgoRingRequest& q, uint16_t size, F f) {
  for (uint32_t i = 0; i < q.firstLength; ++i) f(At(q.first, i, size));
  for (uint32_t i = 0; i < q.secondLength; ++i) f(At(q.second, i, size));
}

// The draw object of one evaluation, reused for every element.
void DrawObject(SpriteDrawParams* d, Mat4* w) {
  __builtin_memset(d, 0, sizeof *d);
  d->drawFlags = kSpriteDrawFlag;
  // Only the pointer is kept, so a caller rewrites the matrix for each element and leaves this
  // object alone; the matrix must outlive it.
  d->matrix = w;
  d->workBuffer = ParticleCursor;
  d->depthMatrix = w;
}

void SetColour(SpriteDrawParams* d, uint32_t colour) {
  // The lowest byte goes first: 0x80808060 becomes 0x60, 0x80, 0x80 and alpha 0x80.
  for (int i = 0; i < 4; ++i) d->color[i] = static_cast<uint8_t>(colour >> (8 * i));
}

// The element's view-space matrix: its size x scale on the diagonal, its
// position in view space as the translation.
void ViewMatrixOf(Mat4* m, const EgoAncBldElement* e) {
  Vec4 p;
  Host::VecTransform(&p, &EgoViewCopy, &e->position);
  // No rotation is put in, so the sprite stays square to the view however the camera turns. A new
  // element has scale 0 and is first drawn with no size.
  const float s = e->size * e->scale;
  *m = Mat4{{s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, p.x, p.y, p.z, p.w}};
}

uint32_t Alpha(uint32_t colour) { return colour >> 24; }
uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00ffffffu) | (alpha & 0xffu) << 24; }

uint64_t PlayerKey(const void* player) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(player)); }

// Drops the cache entries but leaves the elements in the ring. It walks the read spans, so a
// reservation must have set them before.
void ReleaseStored(EgoRing* r) {
  ForEachStored(r, [](EgoAncBldElement* e) {
    HostLock lock;
    Host::PrimCacheRelease(PlayerKey(&e->frame));
  });
}

int16_t S16(const uint8_t* p, uint32_t offset) {
  int16_t v;
  __builtin_memcpy(&v, p + offset, 2);
  return v;
}

// Shows the current frame of one sequence, then advances its clock. player[0] is the frame and
// player[1] the timer, so the two must be adjacent in the element. Returns 1 while it plays; a
// call that finds the frame past the end releases the cache entry and returns 0.
int32_t Play(uint16_t* player, const void* table, SpriteDrawParams* draw, bool loop) {
  const uint8_t* t = static_cast<const uint8_t*>(table);
  const uint64_t key = PlayerKey(player);
  const int32_t count = S16(t, kEgoFrameCountOffset);
  if (static_cast<int32_t>(player[0]) >= count) {
    HostLock lock;
    Host::PrimCacheRelease(key);
    return 0;
  }
  // An entry is 8 bytes long and starts with the image's offset from the start of the table,
  // followed by the frame's duration, both as signed 16-bit values.
  const uint8_t* entry = t + kEgoFrameEntries + 8u * player[0];
  const uint8_t* image = t + S16(entry, 0);
  const int32_t duration = S16(entry, 2);
  const void* table_word = table;
  int32_t found;
  {
    HostLock lock;
    found = Host::PrimCacheFind(key);
  }
  if (found != 0) {
    {
      HostLock lock;
      Host::PrimCacheUpdateSprite(key, &table_word, draw, static_cast<int32_t>(player[0]));
    }
    HostLock lock;
    Host::PrimCacheDraw(key);
  } else {
    // The blend byte is found through an offset stored in the image and is needed only when the
    // cache entry is first built; 0 falls back to 0x48.
    uint32_t blend_at;
    __builtin_memcpy(&blend_at, image + 4, 4);
    uint8_t blend = image[blend_at + 4];
    if (blend == 0) blend = 0x48;
    int32_t bits;
    {
      HostLock lock;
      bits = Host::PrimBlendBits(static_cast<int32_t>(blend));
    }
    {
      HostLock lock;
      bits |= Host::PrimModeBits(draw->depthMatrix);
    }
    HostLock lock;
    Host::PrimCacheBuildSprite(key, &table_word, draw, static_cast<int32_t>(player[0]), bits);
  }
  // A call adds 256, so a duration of 512 shows a frame for two calls. At most one frame is passed
  // per call and the rest is carried over: timer 1000 becomes 1256, then 744 on the next frame.
  // Random start timers therefore put elements out of step with each other.
  player[1] = static_cast<uint16_t>(player[1] + 256);
  if (static_cast<int32_t>(player[1]) >= duration) {
    player[0] = static_cast<uint16_t>(player[0] + 1);
    player[1] = static_cast<uint16_t>(player[1] - duration);
    // A looping player goes back to frame 0 here and drops the time left over; without the loop,
    // the frame stays at the count and the next call reports the end.
    if (loop && static_cast<int32_t>(player[0]) >= count) player[0] = player[1] = 0;
  }
  return 1;
}
}  // namespace

EGO_CLASS(EgoTblClass, "EgoTbl", EgoCtrlClass, ego_slot::StubEmpty, EgoNodeEvaluate);
EGO_CLASS(EgoRingClass, "EgoRing", EgoTblClass, ego_slot::StubEmpty, EgoNodeEvaluate);
EGO_CLASS(EgoVecStkClass, "EgoVecStk", EgoRingClass, ego_slot::StubEmpty, VecStk);
EGO_CLASS(EgoDttTailClass, "EgoDttTail", EgoCtrlClass, ego_slot::StubEmpty, DttTail);
// The five forms share one name and differ in their evaluate function, which casts the node to its
// own struct; the class object set on a node must match its layout.
EGO_CLASS(EgoAncBldClass, "EgoAncBld", EgoRingClass, ego_slot::StubEmpty, AncBld);
EGO_CLASS(EgoAncBldBClass, "EgoAncBld", EgoRingClass, ego_slot::StubEmpty, AncBldB);
EGO_CLASS(EgoAncBldCClass, "EgoAncBld", EgoRingClass, ego_slot::StubEmpty, AncBldC);
EGO_CLASS(EgoAncBldCProjClass, "EgoAncBld", EgoRingClass, ego_slot::StubEmpty, AncBldCProj);
EGO_CLASS(EgoAncBldDClass, "EgoAncBld", EgoRingClass, ego_slot::StubEmpty, AncBldD);

// --- The ring.
void EgoRingSetup(EgoRing* ring, uint8_t* buffer, uint16_t capacity, uint16_t elementSize) {
  // One 4-byte store sets both fields, which relies on elementSize directly following capacity and
  // on little-endian order. The read spans are not set here, so walk the ring only after a
  // reservation.
  const uint32_t word = static_cast<uint32_t>(capacity) | static_cast<uint32_t>(elementSize) << 16;
  __builtin_memcpy(&ring->capacity, &word, 4);
  ring->buffer = buffer;
  ring->writeIndex = 0;
  ring->fillCount = 0;
  ring->oldestIndex = 0;
}

// Hands out count slots as one or two spans and moves the ring on. With capacity 8, writeIndex 6
// and count 3, the first span is slots 6 and 7, the second is slot 0, and writeIndex becomes 1.
void EgoRingReserve(EgoRingRequest* q) {
  EgoRing* r = q->ring;
  const uint32_t cap = r->capacity, size = r->elementSize, n = q->count, w = r->writeIndex;
  // A request larger than the whole ring is refused and the ring stays as it was. secondLength is
  // not written, so callers start it at 0.
  if (n > cap) {
    q->firstLength = 0;
    return;
  }
  q->first = r->buffer + w * size;
  const uint32_t end = w + n;
  if (end <= cap) {
    q->firstLength = static_cast<uint16_t>(n);
    q->secondLength = 0;
    // Ending exactly at the capacity wraps at once, which keeps writeIndex below the capacity.
    r->writeIndex = static_cast<uint16_t>(end == cap ? 0 : end);
  } else {
    q->second = r->buffer;
    q->firstLength = static_cast<uint16_t>(cap - w);
    q->secondLength = static_cast<uint16_t>(n - (cap - w));
    r->writeIndex = static_cast<uint16_t>(end - cap);
  }
  // oldestIndex stays 0 while the ring fills. When a call starts with a full ring, the slots it
  // hands out held the oldest elements, so the oldest one left is at the new writeIndex.
  if (r->fillCount < cap) {
    const uint32_t fill = r->fillCount + n;
    r->fillCount = static_cast<uint16_t>(fill < cap ? fill : cap);
  } else {
    r->oldestIndex = r->writeIndex;
  }
  r->firstRead = r->buffer + r->oldestIndex * size;
  // With capacity 8, a full ring and oldestIndex 1, the first read span is slots 1 to 7 and the
  // second is slot 0.
  if (static_cast<uint32_t>(r->oldestIndex) + r->fillCount > cap) {
    r->firstReadLength = static_cast<uint16_t>(cap - r->oldestIndex);
    r->secondReadLength = static_cast<uint16_t>(r->fillCount - r->firstReadLength);
    r->secondRead = r->buffer;
  } else {
    r->firstReadLength = r->fillCount;
    r->secondReadLength = 0;
    r->secondRead = r->buffer + static_cast<uint32_t>(r->fillCount) * size;
  }
}

// --- EgoVecStk
void EgoVecStkInit(EgoVecStk* node, void* buffer, EgoVec* input) {
  node->cls = &EgoVecStkClass;
  EgoNodeLink(node, &SceneRoot);
  EgoRingSetup(node, static_cast<uint8_t*>(buffer), kEgoVecStkCapacity, 16);
  node->input = input;
}

void EgoVecStkEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoVecStk* n = static_cast<EgoVecStk*>(c->object);
  // The input is pulled for this frame before its value is copied into the ring.
  EgoPull(n->input, c->frame);
  EgoRingRequest q = {n, 1, 0, 0, nullptr, nullptr};
  EgoRingReserve(&q);
  if (q.firstLength == 0) return;
  Host::VecCopy(reinterpret_cast<Vec4*>(q.first), &n->input->value);
}

// --- EgoDttTail: the child pass only; the trail is not submitted.
void EgoDttTailInit(EgoDttTail* node, EgoRing* ring) {
  node->cls = &EgoDttTailClass;
  EgoNodeLink(node, &ScreenRoot);
  node->ring = ring;
}

void EgoDttTailEvaluate(EgoEvalContext* c) { EgoNodeEvaluate(c); }

// --- EgoAncBld
void EgoAncBldInit(EgoAncBld* node, EgoNodeHeader* parent, const Vec4* origin, const Vec4* direction) {
  EgoNodeLink(node, parent);
  EgoRingSetup(node, node->store, kEgoAncBldCapacity, kEgoAncBldLarge);
  Host::VecCopy(&node->origin, origin);
  Host::VecCopy(&node->direction, direction);
  node->time = 0.0f;
}

// Sets the class that EgoAncBldInit leaves to its caller.
void EgoAncBldCreateWith(EgoAncBld* node, const Vec4* origin, const Vec4* direction) {
  node->cls = &EgoAncBldClass;
  EgoAncBldInit(node, &ScreenRoot, origin, direction);
}

// The buffer belongs to the caller and must hold capacity times elementSize bytes for as long as
// the node is in use.
void EgoAncBldInitRing(EgoRing* node, EgoNodeHeader* parent, void* buffer, uint16_t capacity, uint16_t elementSize) {
  EgoNodeLink(node, parent);
  EgoRingSetup(node, static_cast<uint8_t*>(buffer), capacity, elementSize);
}

void EgoAncBldRelease(EgoRing* node) {
  EgoNodeDetach(node);
  ReleaseStored(node);
}

void EgoAncBldEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoAncBld* z = static_cast<EgoAncBld*>(c->object);
  // At one tick of 1/30 per evaluation this emits for about 15 evaluations, 16 to 47 elements
  // each. live is first read after that, when a drawing pass has already set it.
  if (z->time < 0.5f) {
    EgoRingRequest q = {z, static_cast<uint16_t>((Host::RandomInt() & 0x1f) + 16), 0, 0, nullptr, nullptr};
    EgoRingReserve(&q);
    ForEachNew(q, z->elementSize, [z](EgoAncBldElement* e) {
      e->frame = 0;
      e->timer = 0;
      const float r1 = Host::RandomFloat() - 0.99f;
      const int32_t r = Host::RandomInt();
      e->timer = static_cast<uint16_t>(r);
      e->angle = static_cast<uint16_t>(r);
      e->selector = (r & 3) == 0 ? 1 : 0;
      e->colour = e->selector ? 0x80808080u : 0x40808080u;
      // r1 drives both size and speed, so larger elements are faster: r1 0.5 gives size 0.03 and a
      // velocity of -3.5 times the direction.
      e->size = r1 * 0.05f + 0.005f;
      e->playing = 1;
      e->scale = 0.0f;
      Host::VecCopy(&e->position, &z->origin);
      e->position.x += 15.0f - (Host::RandomFloat() - 0.99f) * 30.0f;
      e->position.y += 15.0f - (Host::RandomFloat() - 0.99f) * 30.0f;
      e->position.z += 15.0f - (Host::RandomFloat() - 0.99f) * 30.0f;
      e->velocity[0] = z->direction.x * -7.0f * r1;
      e->velocity[1] = z->direction.y * -7.0f * r1;
      e->velocity[2] = z->direction.z * -7.0f * r1;
    });
  } else if (z->live == 0) {
    EgoAncBldRelease(z);
    return;
  }
  Mat4 w;
  SpriteDrawParams d;
  DrawObject(&d, &w);
  z->live = 0;
  ForEachStored(z, [z, &w, &d](EgoAncBldElement* e) {
    if (e->playing == 0 || Alpha(e->colour) == 0) return;
    ViewMatrixOf(&w, e);
    const float s = EgoSin(static_cast<int32_t>(e->angle)), k = EgoCos(static_cast<int32_t>(e->angle));
    // Both rows are copied first because the turn about the view's z axis needs the old row 0
    // after it has been overwritten.
    const Vec4 r0 = *EgoRow(&w, 0), r1 = *EgoRow(&w, 1);
    *EgoRow(&w, 0) = Vec4{k * r0.x + s * r1.x, k * r0.y + s * r1.y, k * r0.z + s * r1.z, k * r0.w + s * r1.w};
    *EgoRow(&w, 1) = Vec4{k * r1.x - s * r0.x, k * r1.y - s * r0.y, k * r1.z - s * r0.z, k * r1.w - s * r0.w};
    if (e->scale < 4.0f) {
      e->scale += 0.2f;
      if (e->scale > 4.0f) e->scale = 4.0f;
    }
    SetColour(&d, e->colour);
    e->playing = static_cast<uint8_t>(FrameSequencePlayOnce(&e->frame, z->tables[e->selector & 1], &d));
    // Alpha 0x80 lasts 32 draws and 0x40 lasts 16. WithAlpha keeps only eight bits, so start
    // alphas must be multiples of 4 to land on 0 and not wrap past it.
    e->colour = WithAlpha(e->colour, Alpha(e->colour) - 4);
    e->position.x += e->velocity[0];
    e->position.y += e->velocity[1];
    e->position.z += e->velocity[2];
    e->velocity[0] *= 0.92f;
    e->velocity[1] -= 0.03f;
    e->velocity[2] *= 0.92f;
    ++z->live;
  });
  ParticleCursor = static_cast<uint8_t*>(d.workBuffer);
  z->time += kTick;
}

// Fills only the first reserved element, so count should be 1. The ring must be an EgoAncBldB
// whose inputA has been pulled, because its value becomes the start position.
void EgoRingPushRandom(EgoRingRequest* q) {
  EgoRingReserve(q);
  if (q->firstLength == 0) return;
  EgoAncBldB* b = static_cast<EgoAncBldB*>(q->ring);
  EgoAncBldElement* e = reinterpret_cast<EgoAncBldElement*>(q->first);
  e->frame = 0;
  e->timer = static_cast<uint16_t>(Host::RandomInt());
  e->velocity[0] = 0.7f - (Host::RandomFloat() - 0.99f) * 1.4f;
  e->velocity[1] = 0.0f;
  e->velocity[2] = 0.7f - (Host::RandomFloat() - 0.99f) * 1.4f;
  e->size = 0.02f - (Host::RandomFloat() - 0.99f) * 0.01f;
  Host::VecCopy(&e->position, &b->inputA->value);
}

// Form B: moves its elements; nothing is submitted.
void EgoAncBldBEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoAncBldB* z = static_cast<EgoAncBldB*>(c->object);
  EgoPull(z->inputA, c->frame);
  EgoPull(z->inputB, c->frame);
  EgoRingRequest q = {z, 1, 0, 0, nullptr, nullptr};
  EgoRingPushRandom(&q);
  // The drift shifts the position but is not added to the velocity. Without it a new element moves
  // by 0, -0.5 and -1.0 in y over its first three evaluations.
  const float drift = z->inputB->value.y;
  ForEachStored(z, [drift](EgoAncBldElement* e) {
    e->position.x += e->velocity[0];
    e->position.y += e->velocity[1] + drift;
    e->velocity[1] -= 0.5f;
    e->position.z += e->velocity[2];
  });
}

namespace {
void AncBldCEvaluate(EgoEvalContext* c, bool projected) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoAncBldC* z = static_cast<EgoAncBldC*>(c->object);
  EgoPull(z->inputA, c->frame);
  EgoPull(z->inputB, c->frame);
  if (z->time < 0.7f) {
    EgoRingRequest q = {z, static_cast<uint16_t>(((Host::RandomInt() >> 2) & 3) + 2), 0, 0, nullptr, nullptr};
    EgoRingReserve(&q);
    Vec4 v;
    Host::VecTransform(&v, &z->inputB->world, &z->direction);
    // Transforming the direction with w 1 adds the matrix's translation; taking off row 3 leaves
    // just the turned and scaled direction.
    Host::VecSub(&v, &v, EgoRow(&z->inputB->world, 3));
    ForEachNew(q, z->elementSize, [z, &v](EgoAncBldElement* e) {
      e->frame = 0;
      const float r1 = Host::RandomFloat() - 0.99f;
      const int32_t r = Host::RandomInt();
      e->timer = static_cast<uint16_t>(r);
      e->selector = (r & 3) == 0 ? 1 : 0;
      if (e->selector) {
        e->colour = 0x80606060u;
        e->size = (r1 * 0.1f + 0.05f) * 0.8f;
      } else {
        e->colour = 0x80808000u;
        e->size = 0.5f;
      }
      e->scale = 0.0f;
      const float k = r1 * 2.0f + 0.2f;
      const float comp[3] = {v.x, v.y, v.z};
      // The random factor is drawn afresh for each axis, which bends the direction as well as
      // changing the speed. With r1 0.5, k is 1.2; a random part of 0.4 makes the factor 1.0, so a
      // component of 1 gives 0.84.
      for (int i = 0; i < 3; ++i) e->velocity[i] = ((Host::RandomFloat() - 0.99f) * 0.5f + 0.8f) * (comp[i] * k) * 0.7f;
      Host::VecCopy(&e->position, &z->inputA->value);
    });
  } else if (z->live == 0) {
    if (projected) {
      EgoNodeDetach(z);
    } else {
      EgoAncBldRelease(z);
    }
    return;
  }
  Mat4 m, w;
  SpriteDrawParams d;
  DrawObject(&d, &w);
  z->live = 0;
  ForEachStored(z, [z, &m, &w, &d, projected](EgoAncBldElement* e) {
    if (Alpha(e->colour) == 0) return;
    ViewMatrixOf(&m, e);
    // The draw object points at w in both forms; the projected one puts the projection in front of
    // the view-space matrix.
    if (projected) {
      Host::MatMultiply(&w, &EgoProjectionCopy, &m);
    } else {
      w = m;
    }
    if (e->scale < 1.0f) {
      e->scale += 0.07f;
      if (e->scale > 1.0f) e->scale = 1.0f;
    }
    SetColour(&d, e->colour);
    FrameSequencePlay(&e->frame, z->tables[e->selector & 1], &d);
    const uint32_t a = Alpha(e->colour);
    // The sequence loops, so only alpha ends an element: 0x80 lasts 64 draws, and the test stops
    // an odd value from wrapping.
    e->colour = WithAlpha(e->colour, a < 2 ? 0 : a - 2);
    e->position.x += e->velocity[0];
    e->position.y += e->velocity[1];
    e->position.z += e->velocity[2];
    e->velocity[1] += 0.03f;
    ++z->live;
  });
  ParticleCursor = static_cast<uint8_t*>(d.workBuffer);
  z->time += kTick;
}
}  // namespace

void EgoAncBldCEvaluate(EgoEvalContext* c) { AncBldCEvaluate(c, false); }
void EgoAncBldCProjEvaluate(EgoEvalContext* c) { AncBldCEvaluate(c, true); }

void EgoAncBldDEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoAncBldD* z = static_cast<EgoAncBldD*>(c->object);
  EgoPull(z->inputA, c->frame);
  if (z->time < 2.5f) {
    const int32_t before = z->countdown;
    // Batches are spaced by a random countdown of 1 to 4: a value of 3 lets three evaluations pass
    // and the fourth emits 2 to 5 elements.
    if (before != 0) {
      z->countdown = before - 1;
    } else {
      const int32_t r = Host::RandomInt();
      z->countdown = (r & 3) + 1;
      EgoRingRequest q = {z, static_cast<uint16_t>(((r >> 2) & 3) + 2), 0, 0, nullptr, nullptr};
      EgoRingReserve(&q);
      Vec4 centre;
      Host::ActorGetBonePosition(z->inputA->object, 0, nullptr, &centre);
      ForEachNew(q, z->elementSize, [&centre](EgoAncBldElement* e) {
        e->frame = 0;
        const float r1 = Host::RandomFloat() - 0.99f;
        const int32_t k = Host::RandomInt();
        e->timer = static_cast<uint16_t>(k);
        e->selector = (k & 3) == 0 ? 1 : 0;
        float s0;
        if (e->selector) {
          e->colour = 0x80608080u;
          s0 = r1 * 0.1f + 0.05f;
        } else {
          e->colour = 0x80808060u;
          s0 = r1 * 0.75f + 0.15f;
        }
        // With r1 0.5 the size is 0.132 for selector 1 and 0.183 for selector 0.
        e->size = s0 * 0.2f * 0.6f + 0.12f;
        e->playing = 1;
        e->scale = 0.0f;
        // The third angle of the start direction is 0.
        const int32_t x = Host::RandomInt();
        const int32_t angles[3] = {x, Host::RandomInt(), 0};
        Mat4 rot;
        EgoRotBuilders[0](&rot, angles);
        const Vec4 out = {20.0f, 0.0f, 0.0f, 1.0f};
        Vec4 p;
        Host::VecTransform(&p, &rot, &out);
        // The element is placed around the bone position read for this batch and is not moved
        // again, so it stays behind when the character walks on.
        e->position = Vec4{centre.x + p.x, centre.y + p.y, centre.z + p.z, 1.0f};
      });
    }
  } else if (z->live == 0) {
    // Alpha does not fall in this form, so elements drop out only when Play reports the end, and
    // that has already released their cache entries.
    EgoNodeDetach(z);
    return;
  }
  Mat4 m, w;
  SpriteDrawParams d;
  DrawObject(&d, &w);
  z->live = 0;
  ForEachStored(z, [z, &m, &w, &d](EgoAncBldElement* e) {
    if (e->playing == 0 || Alpha(e->colour) == 0) return;
    ViewMatrixOf(&m, e);
    Host::MatMultiply(&w, &EgoProjectionCopy, &m);
    if (e->scale < 0.7f) e->scale += 0.07f;
    SetColour(&d, e->colour);
    e->playing = static_cast<uint8_t>(FrameSequencePlayOnce(&e->frame, z->tables[e->selector & 1], &d));
    ++z->live;
  });
  ParticleCursor = static_cast<uint8_t*>(d.workBuffer);
  z->time += kTick;
}

// --- Frame-sequence players.
int32_t FrameSequencePlay(uint16_t* player, const void* table, SpriteDrawParams* draw) {
  return Play(player, table, draw, true);
}

// The 0 returned at the end is what callers store in playing to stop drawing the element.
int32_t FrameSequencePlayOnce(uint16_t* player, const void* table, SpriteDrawParams* draw) {
  return Play(player, table, draw, false);
}
