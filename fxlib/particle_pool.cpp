/*
 * Keeps a fixed ring of sprite particles that effects claim with ParticleAlloc and one pool task
 * moves, scales, colours and draws each frame. Allocation walks a cursor round the records; each
 * time it passes the last one, the models the records hold are remembered, because reuse may
 * replace them. ParticlePoolRestoreModels finally releases the primitives of both the current and
 * the remembered models. ParticlePoolInit must come first, since allocation returns null while the
 * pool has no records.
 */
#include "fxlib/particle_pool.h"

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/sprites.h"

constinit ParticlePool EffectParticlePool = {};
constinit void* ParticleModelCache[kParticleBatchSize * kParticleModelBatches] = {};

namespace {

int32_t BatchSize(const ParticlePool& pool) {
  return pool.count < kParticleBatchSize ? pool.count : kParticleBatchSize;
}

void* ModelOf(const ParticleRecord& r) { return Host::HandleResolve(r.anim.handle); }

// The cursor has wrapped: keep the records' current models for the release
// at the end, or, with the cache full, release their primitives now.
void SaveModelBatch(ParticlePool& pool) {
  // Only the first kParticleBatchSize records are kept when the pool is larger than that.
  const int32_t b = BatchSize(pool);
  if (pool.modelBatches < kParticleModelBatches) {
    void** batch = &ParticleModelCache[pool.modelBatches * kParticleBatchSize];
    for (int32_t j = 0; j < b; ++j) batch[j] = ModelOf(pool.records[j]);
    pool.modelBatches += 1;
    return;
  }
  for (int32_t j = 0; j < b; ++j) SpritePrimRelease(ModelOf(pool.records[j]), j);
}

}  // namespace

TaskNode* ParticlePoolInit(ParticleRecord* records, int32_t count) {
  return SpriteRecordsStart(EffectParticlePool, records, count, &ParticlePoolUpdate);
}

ParticleRecord* ParticleAlloc() {
  ParticlePool& pool = EffectParticlePool;
  const int32_t n = pool.count;
  if (n <= 0 || pool.records == nullptr) return nullptr;
  // A cursor outside the pool restarts at record 0.
  int32_t c = pool.cursor >= 0 && pool.cursor < n ? pool.cursor : 0;
  for (int32_t tries = 0; tries < n; ++tries) {
    int32_t next = c + 1;
    if (next >= n) {
      // Done before the last record is claimed, and also when that record turns out to be in use:
      // in a pool of 4, passing record 3 saves the models of records 0 to 3.
      SaveModelBatch(pool);
      next = 0;
    }
    ParticleRecord& r = pool.records[c];
    if (r.used == 0) {
      // Only these fields get defaults. Position, velocity, acceleration, baseScale and
      // scaleCounter keep what the previous particle left, so the caller must write those it
      // relies on.
      r.particleFlags = 0;
      r.scaleFrames = 0;
      r.spinSpeed = 0.0f;
      for (int i = 0; i < 4; ++i) {
        r.colorFrom[i] = 0x80;
        r.colorTo[i] = 0x80;
      }
      r.delay = 0;
      r.colorCounter = 0;
      r.scaleFactor = 1.0f;
      r.used = 1;
      pool.cursor = next;
      return &r;
    }
    c = next;
  }
  // Every record was tried once and all are in use; running particles are not evicted.
  return nullptr;
}

void ParticlePoolUpdate(TaskNode*) {
  // On hold nothing ages or moves, and nothing is drawn from here either.
  if (Host::EffectOnHold() != 0) return;
  ParticlePool& pool = EffectParticlePool;
  SpriteDrawParams& params = EffectSpriteParams;
  Mat4 projection, view, w, s, x;
  Host::CameraGetProjectionMatrix(&projection);
  Host::CameraGetViewMatrix(&view);
  params.matrix = &w;
  Host::MatIdentity(&s);

  int32_t live = 0;
  for (int32_t i = 0; i < pool.count; ++i) {
    ParticleRecord& r = pool.records[i];
    if (r.used == 0) continue;
    // Counted before the delay test, so particles still waiting to appear are part of liveCount.
    live += 1;
    if (r.delay > 0) {
      r.delay -= 1;
      continue;
    }
    if ((r.particleFlags & kParticleDrag) != 0)
      for (float& a : r.acceleration) a *= r.drag;
    for (int k = 0; k < 3; ++k) r.velocity[k] += r.acceleration[k];
    r.position.x += r.velocity[0];
    r.position.y += r.velocity[1];
    r.position.z += r.velocity[2];

    float scale;
    if (r.scaleFrames > 0) {
      // With baseScale 2, scaleFactor 3 and 5 of 10 frames gone, f is 0.5 and the scale 2 * (0.5 +
      // 1.5) = 4. The ramp ends at f = 1 with 6, the same value the other branch then holds, so
      // there is no jump.
      const float f = static_cast<float>(r.scaleCounter) / static_cast<float>(r.scaleFrames);
      r.scaleCounter += 1;
      scale = r.baseScale * ((1.0f - f) + f * r.scaleFactor);
      if (r.scaleCounter > r.scaleFrames) r.scaleFrames = 0;
    } else {
      scale = r.scaleFactor * r.baseScale;
    }
    r.spin = WrapAngleOnce(r.spin + r.spinSpeed);
    SpriteViewMatrix(&w, &s, &view, scale, r.spin, &r.position);

    params.depthMatrix = nullptr;
    if ((r.particleFlags & kParticleDepthOffset) != 0) {
      // The offset goes into a copy, so depth is shifted while the drawing matrix w stays as it
      // was.
      x = w;
      x.m[14] += r.depthOffset;
      params.depthMatrix = &x;
    }
    SpriteColorRamp(&r.colorFrames, &r.colorCounter, r.colorFrom, r.colorTo, r.colorTo, params.color);

    SpriteDrawAndAge(r, params, i);
  }
  pool.liveCount = live;
}

void ParticlePoolRestoreModels() {
  ParticlePool& pool = EffectParticlePool;
  if (pool.records == nullptr) return;
  // Covers unused records too, as they may still hold the model of their last particle.
  for (int32_t i = 0; i < pool.count; ++i) SpritePrimRelease(ModelOf(pool.records[i]), i);
  const int32_t b = BatchSize(pool);
  const int32_t batches = pool.modelBatches < kParticleModelBatches ? pool.modelBatches : kParticleModelBatches;
  // Slot j of each batch was filled from record j, so j is passed again as the index for the
  // release.
  for (int32_t n = 0; n < batches; ++n)
    for (int32_t j = 0; j < b; ++j) SpritePrimRelease(ParticleModelCache[n * kParticleBatchSize + j], j);
}
