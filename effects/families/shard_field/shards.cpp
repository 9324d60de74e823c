// The shard field: up to 100 shards laid out from the effect's shard mesh,
// their per-frame motion, fade and sparkles, and their three quads each.
#include <stdlib.h>

#include "effects/families/shard_field/shard_field.h"
#include "frame/fmath.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/particle_pool.h"

namespace {

// Lays out the shards and runs them. ShardFieldShardsInit walks the mesh twice, first for its z
// range and then to fill one record per type-1 entry; ShardFieldStep then advances and draws those
// records once a call and tries for sparkles last. The records live in the work area behind
// ShardFieldWork, and shardCount tells how many are valid. The facing has to be set before the
// layout, since it turns the whole mesh, while the placement is added only when a shard is drawn
// or gives off a sparkle.
ShardFieldWorkArea& W() { return *ShardFieldWork; }

float Rnd(float x) { return Host::RandomFloatScaled(x); }
float Up(float x) { return Host::RandomFloatUpTo(x); }
int32_t N(int32_t k) { return rand() % k; }

int16_t S16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The mesh as the field reads it: the total entry count at byte 16, the
// group list at the offset in byte 4, the vertices (three i16) at the offset
// in byte 8. Groups have a 16-byte head (type at byte 1, entry count at byte
// 2); type-1 groups carry that many 28-byte entries with a vertex index at
// byte 12. Calls `visit(x, z)` for every type-1 entry in walk order.
template <typename F>
void MeshWalk(const uint8_t* mesh, F&& visit) {
  const uint8_t* g = mesh + U32(mesh + 4);
  const uint8_t* vertices = mesh + U32(mesh + 8);
  for (int32_t remaining = S16(mesh + 16); remaining > 0;) {
    const int8_t type = static_cast<int8_t>(g[1]);
    const int16_t count = S16(g + 2);
    // A group that claims no entries would never bring the count down.
    if (count <= 0) return;
    const uint8_t* entry = g + 16;
    if (type == 1) {
      for (int e = 0; e < count; ++e, entry += 28) {
        const uint8_t* v = vertices + 6 * U16(entry + 12);
        visit(S16(v), S16(v + 4));
      }
    }
    // Only type-1 entries move the pointer past the head: a group of another type is taken as its
    // 16 bytes alone, though its count still comes off the total.
    g = entry;
    remaining -= count;
  }
}

void TurnY(Vec4* out, float angle, Vec4 v) {
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateY(&m, &m, angle);
  Host::VecTransform(out, &m, &v);
}

void Wrap3(Vec4* a) {
  a->x = WrapAngleOnce(a->x);
  a->y = WrapAngleOnce(a->y);
  a->z = WrapAngleOnce(a->z);
}

void Add3(Vec4* a, const Vec4& b) {
  a->x += b.x;
  a->y += b.y;
  a->z += b.z;
}

// identity with `scale` on the diagonal, turned about z, x, then y.
void Turned(Mat4* m, float sx, float sy, float sz, const Vec4& angles) {
  Host::MatIdentity(m);
  m->m[0] = sx;
  m->m[5] = sy;
  m->m[10] = sz;
  Host::MatRotateZ(m, m, angles.z);
  Host::MatRotateX(m, m, angles.x);
  Host::MatRotateY(m, m, angles.y);
}

// One step back is enough while a rate stays below 1: 2.004 becomes 1.004 and 0.995 becomes 1.995.
float Phase(float p) { return p > 2.0f ? p - 1.0f : p < 1.0f ? p + 1.0f : p; }

// Size falls linearly with the life left, from 1.0 at the start to 0.5 at the end; 13 of 65 frames
// left gives t = 0.2 and a size of 0.6. lifeTotal is at least 45 + 20, so the divisor is not zero.
float LifeScale(const ShardFieldShard& s) {
  const float t = static_cast<float>(s.lifeCounter) / static_cast<float>(s.lifeTotal);
  return (1.0f - t) * 0.5f + t;
}

void ShardInit(ShardFieldShard& s, int16_t vx, int16_t vz, int32_t minZ, int32_t range, const Mat4& t, float a0,
               const Vec4& c) {
  const int32_t random = N(3);
  // A mesh flat in z has no spread along z: every shard's delay is then
  // the random part alone.
  const int32_t along = range != 0
                            ? static_cast<int32_t>(static_cast<float>(vz - minZ) / static_cast<float>(range) * -10.0f)
                            : 0;
  // `along` runs from 0 at the lowest z to -10 at the highest, so the field breaks up from one
  // edge to the other: a vertex halfway up the range waits 5 frames plus the random 0 to 2.
  s.delay = random - along;
  const Vec4 raw = {static_cast<float>(vx), 0.0f, static_cast<float>(vz), 1.0f};
  Host::VecTransform(&s.position, &t, &raw);
  // The heading comes from the shard's offset to c, not from the centre of the field, so shards in
  // different places leave in different directions.
  const float a = DirectionFacing(s.position.x - c.x, s.position.z - c.z);
  Vec4 d;
  const float out = Rnd(1.25f) + 1.25f;
  TurnY(&d, a, Vec4{0.0f, 0.0f, -out, 1.0f});
  const float tilt = Rnd(kPi / 10.0f);
  s.orientation = Vec4{0.0f, WrapAngleOnce(a0 + tilt), 0.0f, 0.0f};
  s.turnAngles.x = Rnd(kPi);
  s.turnAngles.y = Rnd(kPi);
  s.turnAngles.z = Rnd(kPi);
  s.turnRates.x = Rnd(kPi / 100.0f);
  s.turnRates.y = Rnd(kPi / 100.0f);
  s.turnRates.z = 0.0f;
  s.phaseU = Up(1.0f) + 1.0f;
  s.phaseV = Up(1.0f) + 1.0f;
  s.rateU = Rnd(0.01f);
  s.rateV = Rnd(0.01f);
  s.colorA = N(17) + 64;
  s.colorB = N(17) + 32;
  s.shape = N(3);
  const float base = s.shape == 0 ? 0.02f : 0.01f;
  const float spread = s.shape == 2 ? 0.1f : 0.5f;
  s.scale.x = (Rnd(spread) + 1.0f) * base * 1.5f;
  s.scale.y = (Rnd(spread) + 1.0f) * base * 1.5f;
  s.scale.z = (Rnd(spread) + 1.0f) * base * 1.5f;
  const float speed = Rnd(0.25f) * 1.5f + 0.75f;
  s.spin.x = Up(0.1f) * 1.5f + 0.01f;
  s.spin.y = Up(0.1f) * 1.5f + 0.01f;
  s.spin.z = 0.0f;
  if (N(2) == 0) s.spin.x = -s.spin.x;
  if (N(2) == 0) s.spin.y = -s.spin.y;
  // A fixed 0.75% of the first spin is lost per frame; over the longest life of 95 frames that
  // takes away about 71%, so a visible shard slows down without turning back.
  s.spinChange = Vec4{s.spin.x * -0.005f * 1.5f, s.spin.y * -0.005f * 1.5f, 0.0f, 0.0f};
  const float rise = Up(4.5f) + 0.5f;
  s.velocity = Vec4{d.x * speed, -rise, d.z * speed, 0.0f};
  // Sideways, 0.9% of the starting velocity goes each frame, which leaves some at the end of the
  // longest life. Vertically it is 1.8%, which passes zero after about 56 frames, so the vertical
  // motion reverses while the shard is still visible.
  s.acceleration = Vec4{s.velocity.x * -0.006f * 1.5f, s.velocity.y * -0.012f * 1.5f, s.velocity.z * -0.006f * 1.5f,
                        0.0f};
  s.shade = N(17);
  s.hold = N(21) + 45;
  const int32_t f = N(11) + 20;
  s.fadeTotal = s.fadeCounter = f;
  // Hold and fade together use up exactly the life count, so strength and life reach zero in the
  // same frame, 65 to 95 frames after the delay.
  s.lifeTotal = s.lifeCounter = s.hold + f;
}

// A sparkle at a random shard past its delay with more than `life` frames
// left; null when there is none this time or the pool is full.
ParticleRecord* Sparkle(int32_t entry, int32_t life, float* g) {
  const int32_t k = N(kShardFieldShards);
  // The pick is over all 100 records, so a smaller field gives fewer sparkles in proportion and an
  // empty one gives none.
  if (k >= W().shardCount) return nullptr;
  const ShardFieldShard& s = W().shards[k];
  if (s.delay > 0 || s.lifeCounter <= life) return nullptr;
  ParticleRecord* p = StageEmit(entry);
  if (p == nullptr) return nullptr;
  *g = LifeScale(s);
  const Vec4& at = W().placement;
  const float jx = Rnd(5.0f), jy = Rnd(5.0f), jz = Rnd(5.0f);
  p->position = Vec4{s.position.x + at.x + jx, s.position.y + at.y + jy, s.position.z + at.z + jz, 1.0f};
  return p;
}

void Sparkles() {
  for (int n = 0; n < 2; ++n) {
    float g = 1.0f;
    ParticleRecord* p = Sparkle(1, 10, &g);
    if (p == nullptr) continue;
    for (float& v : p->velocity) v = Rnd(0.5f);
    p->spin = Rnd(kPi);
    for (int a = 0; a < 3; ++a) p->acceleration[a] = p->velocity[a] * -0.01f;
    p->baseScale = (Rnd(0.5f) + 1.0f) * 0.05f * g;
    p->lifetime = 19;
  }
  for (int n = 0; n < 2; ++n) {
    float g = 1.0f;
    ParticleRecord* p = Sparkle(0, 50, &g);
    if (p == nullptr) continue;
    p->velocity[0] = Rnd(0.01f);
    p->velocity[1] = -Up(0.01f);
    p->velocity[2] = Rnd(0.01f);
    p->spin = Rnd(kPi);
    p->baseScale = (Rnd(0.5f) + 1.0f) * 0.6f;
    p->lifetime = 32;
    p->particleFlags |= kParticleDepthOffset;
    p->depthOffset = -100.0f;
    p->colorTo[3] = 64;
  }
}

}  // namespace

void ShardFieldShardsInit() {
  ShardFieldWorkArea& w = W();
  // Cleared before the mesh is looked up: without a mesh, the step then finds no shards.
  w.shardCount = 0;
  const auto* mesh = static_cast<const uint8_t*>(Host::ResourceGetItem(ShardFieldThis.packageA, 4, 0));
  if (mesh == nullptr) return;
  // Both start outside the i16 range, so the first vertex replaces them. With no type-1 entry the
  // range is meaningless, but the second walk then has nothing to lay out either.
  int32_t minZ = 50000, maxZ = -50000;
  MeshWalk(mesh, [&](int16_t, int16_t z) {
    if (z < minZ) minZ = z;
    if (z > maxZ) maxZ = z;
  });
  const int32_t range = maxZ - minZ;
  Vec4 c;
  TurnY(&c, w.facing, Vec4{0.0f, 0.0f, 70.0f, 0.0f});
  const float a0 = WrapAngleOnce(w.facing + kPi);
  Mat4 t;
  Host::MatIdentity(&t);
  t.m[0] = t.m[5] = t.m[10] = 0.01f;
  Host::MatRotateY(&t, &t, a0);
  // Each type-1 entry gives the next shard; a mesh with more entries than
  // records fills all of them and leaves the rest out.
  MeshWalk(mesh, [&](int16_t x, int16_t z) {
    if (w.shardCount >= kShardFieldShards) return;
    ShardInit(w.shards[w.shardCount++], x, z, minZ, range, t, a0, c);
  });
}

void ShardFieldStep(int32_t* hitCountdown) {
  ShardFieldWorkArea& w = W();
  // Counts down to a single hit: from 12 it lands in the twelfth step, and at 0 the block is
  // skipped from then on.
  if (*hitCountdown > 0) {
    --*hitCountdown;
    if (*hitCountdown == 0) Host::BattleHit(Battle.caster, -5, 0);
  }
  Host::DrawFlush(0, 0);
  Host::DrawFlush(0, 0);
  void* const a = ShardFieldThis.packageA;
  const auto* t7 = static_cast<const int32_t*>(Host::ResourceGetItem(a, 2, 7));
  const auto* t6 = static_cast<const int32_t*>(Host::ResourceGetItem(a, 2, 6));
  void* items[6];
  // Slot 0 stays unset; kPair names only 1 to 5.
  for (int k = 1; k <= 5; ++k) items[k] = Host::ResourceGetItem(a, 4, k);
  constexpr int kPair[3][2] = {{1, 1}, {2, 3}, {4, 5}};
  const Vec4& at = w.placement;
  for (int32_t i = 0; i < w.shardCount; ++i) {
    ShardFieldShard& s = w.shards[i];
    float size = 1.0f;
    int32_t alpha = 128, ca = s.colorA, cb = s.colorB;
    // A waiting shard is drawn in place at full size and strength, while its second rotation and
    // texture phases below already run. The frame that brings the delay to 0 does not move it yet.
    if (s.delay > 0) {
      --s.delay;
    } else {
      Add3(&s.spin, s.spinChange);
      Add3(&s.orientation, s.spin);
      Wrap3(&s.orientation);
      Add3(&s.velocity, s.acceleration);
      Add3(&s.position, s.velocity);
      if (s.hold > 0) {
        --s.hold;
      } else {
        if (s.fadeCounter > 0) --s.fadeCounter;
        // Multiplied before dividing, as the integer quotient alone would be 0: 24 of 25 gives
        // 122. The counter drops first, so the fade starts below 128 and its last frame gives 0.
        alpha = s.fadeCounter * 128 / s.fadeTotal;
        ca = s.colorA * s.fadeCounter / s.fadeTotal;
        cb = s.colorB * s.fadeCounter / s.fadeTotal;
      }
      if (s.lifeCounter > 0) --s.lifeCounter;
      size = LifeScale(s);
    }
    Mat4 sm, tm;
    Turned(&sm, s.scale.x * size, s.scale.y * size, s.scale.z * size, s.orientation);
    sm.m[12] = s.position.x + at.x;
    sm.m[13] = s.position.y + at.y;
    sm.m[14] = s.position.z + at.z;
    sm.m[15] = at.w;
    Add3(&s.turnAngles, s.turnRates);
    Wrap3(&s.turnAngles);
    Turned(&tm, 1.0f, 1.0f, 1.0f, s.turnAngles);
    s.phaseU = Phase(s.phaseU + s.rateU);
    s.phaseV = Phase(s.phaseV + s.rateV);
    if (alpha > 0) {
      const int* pair = kPair[s.shape];
      ShardQuadsDraw(items[pair[0]], items[pair[1]], &sm, &tm, t7 != nullptr ? t7[0] : 0, t7 != nullptr ? t7[1] : 0,
                     t6 != nullptr ? t6[0] : 0, t6 != nullptr ? t6[1] : 0, s.phaseU, s.phaseV, alpha, ca, cb, s.shade,
                     &s, i);
    }
  }
  Host::DrawFlush(0, 0);
  Host::DrawFlush(0, 0);
  Sparkles();
}

void ShardFieldTask(TaskNode*) { ShardFieldStep(&W().hitCountdown); }

void ShardQuadsDraw(void* itemA, void* itemB, const Mat4* s, const Mat4* r, int32_t w0, int32_t w1, int32_t w2,
                    int32_t w3, float pu, float pv, int32_t alpha, int32_t ca, int32_t cb, int32_t shade, void* owner,
                    int32_t i) {
  // Three keys per shard, 1000 apart, so no part shares a number with another shard's while i
  // stays below 1000.
  const uint64_t keys[3] = {Host::PrimCacheMakeKey(owner, i), Host::PrimCacheMakeKey(owner, i + 1000),
                            Host::PrimCacheMakeKey(owner, i + 2000)};
  Mat4 v, m;
  Host::CameraGetViewMatrix(&v);
  Host::MatMultiply(&m, &v, s);
  for (int part = 0; part < 3; ++part)
    Host::DrawQuadEx(keys[part], itemA, itemB, &m, r, w0, w1, w2, w3, pu, pv, alpha, ca, cb, shade, part);
}
