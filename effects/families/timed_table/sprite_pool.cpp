/*
 * Runs a fixed array of particles, each drawing one animated sprite through the host's primitive
 * cache. A record is taken by SpritePoolAlloc, aged and moved by SpritePoolStep and drawn by
 * SpritePoolDraw, which also advances the animation. The cache key is made from the sprite item
 * and the record's index, so a record must keep its place in the array while active and have its
 * key released before it is cleared. All sprites share one draw record and one set of matrices,
 * rewritten for each draw.
 */
#include "effects/families/timed_table/sprite_pool.h"

#include "effects/families/timed_table/timed_table.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/wrappers.h"

constinit SpriteDrawParams SpritePoolDrawRecord = {};
constinit void* SpriteScratch = nullptr;

namespace {

constexpr int32_t kAllocLife = 60;
constexpr int32_t kSpriteLevel = 128;
constexpr uint16_t kTimerStep = 512;
constexpr float kAlphaScale = 127.0f;

// The matrices a drawn sprite leaves in the draw record for the host: its
// camera-facing matrix and the copy.
constinit Mat4 SpriteMatrix = {}, SpriteMatrixA = {}, SpriteMatrixB = {}, SpriteMatrixCopy = {};

constexpr Mat4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Copies the bytes, so the item data need not be aligned for a 16-bit read.
uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  __builtin_memcpy(&v, p, 2);
  return v;
}

const uint8_t* ItemOf(const SpriteRecord& s) {
  if (s.handle == 0) return nullptr;
  return static_cast<const uint8_t*>(Host::HandleResolve(s.handle));
}

// The entry of frame k and its image.
void ShowFrame(SpriteRecord& s, const uint8_t* item, int32_t k) {
  s.frameEntry = item + kSpriteItemFirstEntry + kSpriteItemEntrySize * k;
  // The offset is signed: 0xFFF0 means 16 bytes before the item's start.
  s.image = item + static_cast<int16_t>(Load16(s.frameEntry));
}

// Needs the sprite's handle to rebuild the key, so it must run before the record is cleared, and
// with the index the sprite was drawn under. A sprite without an item has no key to release.
void ReleaseKey(const SpriteParticle& p, int32_t index) {
  const uint8_t* item = ItemOf(p.sprite);
  if (item == nullptr) return;
  const uint64_t key = Host::PrimCacheMakeKey(item, index);
  HostLock lock;
  Host::PrimCacheRelease(key);
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

void SpriteDrawRecordPrepare(uint32_t color) {
  SpritePoolDrawRecord = SpriteDrawParams{};
  SpritePoolDrawRecord.drawFlags = kSpriteDrawFlag;
  // The lowest byte goes to color[0]: 0x80402010 gives 0x10, 0x20, 0x40, 0x80.
  for (int i = 0; i < 4; ++i) SpritePoolDrawRecord.color[i] = static_cast<uint8_t>(color >> (8 * i));
}

void SpritePoolInit(SpritePool* pool, SpriteParticle* records, int32_t count) {
  *pool = SpritePool{};
  pool->records = records;
  // A null array gives a count of 0, so the loops over the pool never touch it.
  pool->count = records != nullptr ? count : 0;
  for (int32_t i = 0; i < pool->count; ++i) records[i] = SpriteParticle{};
}

void SpriteRecordInit(SpriteRecord* sprite, const void* item) {
  *sprite = SpriteRecord{};
  if (item != nullptr) {
    const uint8_t* it = static_cast<const uint8_t*>(item);
    sprite->handle = Host::HandleFromAddress(it);
    ShowFrame(*sprite, it, 0);
    sprite->timer = Load16(sprite->frameEntry + 2);
  }
  sprite->position = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  sprite->scale = 1.0f;
  sprite->color[0] = sprite->color[1] = sprite->color[2] = kSpriteLevel;
  sprite->alpha = 1.0f;
}

// Flags and life total are left at 0, as a freed record is cleared whole. The caller must set the
// life total before it sets a fade, colour or scale flag, because the step divides by it.
SpriteParticle* SpritePoolAlloc(SpritePool* pool, const void* item) {
  for (int32_t i = 0; i < pool->count; ++i) {
    SpriteParticle& p = pool->records[i];
    if (p.active != 0) continue;
    p.active = 1;
    p.life = kAllocLife;
    SpriteRecordInit(&p.sprite, item);
    p.position = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    p.velocity = Vec4{};
    return &p;
  }
  return nullptr;
}

int SpriteParticleStep(SpriteParticle* p) {
  if ((p->flags & kSpriteImmortal) == 0) {
    // The countdown comes before the move, so a life of 60 gives 59 moves and the 60th step
    // reports the death.
    p->life -= 1;
    if (p->life <= 0) return 0;
  }
  if ((p->flags & (kSpriteFadeLife | kSpriteColorLife | kSpriteScaleLife)) != 0) {
    // With a life total of 60 and 45 left, left is 0.75 and c is 0.25, so a scale going from 1 to
    // 3 stands at 1.5. An immortal particle's life does not change, so these values stand still.
    const float left = static_cast<float>(p->life) / static_cast<float>(p->lifeTotal);
    const float c = 1.0f - left;
    if ((p->flags & kSpriteFadeLife) != 0) p->sprite.alpha = left;
    if ((p->flags & kSpriteColorLife) != 0) {
      for (int i = 0; i < 3; ++i)
        p->sprite.color[i] = static_cast<int32_t>(static_cast<float>(p->startColor[i]) +
                                                  static_cast<float>(p->endColor[i] - p->startColor[i]) * c);
      const float a =
          static_cast<float>(p->startColor[3]) + static_cast<float>(p->endColor[3] - p->startColor[3]) * c;
      // Comes after the life fade, so the colour's alpha wins when both flags are set.
      p->sprite.alpha = Clamp01(a / kAlphaScale);
    }
    if ((p->flags & kSpriteScaleLife) != 0) p->sprite.scale = p->startScale + (p->endScale - p->startScale) * c;
  }
  Host::VecAdd(&p->position, &p->position, &p->velocity);
  return 1;
}

void SpritePoolStep(SpritePool* pool) {
  for (int32_t i = 0; i < pool->count; ++i) {
    SpriteParticle& p = pool->records[i];
    if (p.active == 0) continue;
    if (SpriteParticleStep(&p) == 0) {
      // The key is released first, since clearing the record loses the handle it is made from.
      ReleaseKey(p, i);
      p = SpriteParticle{};
      continue;
    }
    // Gravity and drag act after the particle has moved, so they show in the next step's movement.
    if (pool->gravityOn != 0) p.velocity.y += pool->gravity;
    if (pool->dragOn != 0) {
      const float s = Host::VecLength(&p.velocity);
      // Drag takes a fixed amount off the speed and keeps the direction: speed 5 with drag 2 is
      // scaled by 0.6 to 3. Speed 1 with drag 2 stops at 0 and does not reverse. A resting
      // particle is skipped to avoid dividing by 0.
      if (s != 0.0f) {
        const float left = s - pool->drag;
        Host::VecScale(&p.velocity, &p.velocity, (left > 0.0f ? left : 0.0f) / s);
      }
    }
  }
}

void* SpritePoolDraw(SpritePool* pool, void* scratch) {
  for (int32_t i = 0; i < pool->count; ++i) {
    SpriteParticle& p = pool->records[i];
    if (p.active == 0) continue;
    // The result goes into the sprite, not back into the particle, so the matrix is applied afresh
    // on each draw and does not build up in the stepped position.
    if (pool->transformOn != 0)
      Host::VecTransform(&p.sprite.position, &pool->matrix, &p.position);
    else
      p.sprite.position = p.position;
    scratch = SpriteDrawCached(&p.sprite, scratch, i);
  }
  return scratch;
}

void* SpriteDrawCached(SpriteRecord* sprite, void* scratch, int32_t index) {
  const uint8_t* item = ItemOf(*sprite);
  if (item == nullptr) {
    DebugPrint("SpriteDrawCached: no sprite item to draw in effect 0641\n");
    return nullptr;
  }
  Mat4 projection = {}, view = {};
  Host::CameraGetProjectionMatrix(&projection);
  Host::CameraGetViewMatrix(&view);
  Mat4& m = SpriteMatrix;
  m = kIdentity;
  SpriteMatrixA = kIdentity;
  SpriteMatrixB = kIdentity;
  Host::ShapeAnimRegister(&m, sprite->scale);
  Host::MatMultiply(&m, &SpriteMatrixB, &m);
  Host::MatRotateZ(&m, &m, sprite->rotation);
  Host::MatMultiply(&m, &SpriteMatrixA, &m);
  Vec4 at = {};
  Host::VecTransform(&at, &view, &sprite->position);
  // Only the centre is taken through the view matrix; the view's rotation never enters the
  // sprite's own axes, which is what keeps it facing the camera.
  m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z, m.m[15] = at.w;
  SpriteMatrixCopy = m;

  // The animation: a frame whose timer runs down to exactly 0 gives way to
  // the next (a duration that is not a multiple of 512 makes the 16-bit timer
  // pass 0 and wrap before it stops on it).
  sprite->timer = static_cast<uint16_t>(sprite->timer - kTimerStep);
  // The animation moves on before the draw. A new sprite with a duration of 1536 shows frame 0 for
  // two draws (timer 1024, then 512) and the next frame on the third. After the last frame it goes
  // back to frame 0.
  if (sprite->timer == 0) {
    const uint16_t count = Load16(item + kSpriteItemCountOffset);
    int32_t k = sprite->frameIndex + 1;
    if (k >= count) k = 0;
    sprite->frameIndex = static_cast<int16_t>(k);
    ShowFrame(*sprite, item, k);
    sprite->timer = static_cast<uint16_t>(sprite->timer + Load16(sprite->frameEntry + 2));
  }

  // Colour and pointers are rewritten for each sprite, while the draw flags stay as
  // SpriteDrawRecordPrepare set them, so that call must come before the first draw.
  SpriteDrawParams& d = SpritePoolDrawRecord;
  for (int i = 0; i < 3; ++i) d.color[i] = static_cast<uint8_t>(sprite->color[i]);
  // The fraction is cut off: alpha 1 gives 127 and 0.5 gives 63.
  d.color[3] = static_cast<uint8_t>(static_cast<int32_t>(sprite->alpha * kAlphaScale));
  // These matrices have static storage, so the pointers remain valid after the return, but the
  // next sprite overwrites their contents.
  d.matrix = &SpriteMatrix;
  d.workBuffer = scratch;
  d.depthMatrix = &SpriteMatrixCopy;

  // The sprite goes where the host takes a sprite's animation state (its
  // handle and frame index lie where that state has them), the draw record
  // after it.
  const uint64_t key = Host::PrimCacheMakeKey(item, index);
  int32_t found;
  {
    HostLock lock;
    found = Host::PrimCacheFind(key);
  }
  // A known key is updated with the current frame and drawn. Otherwise the primitive is built, and
  // only then are the blend and mode bits worked out, before the lock is taken.
  if (found != 0) {
    HostLock lock;
    Host::PrimCacheUpdateSprite(key, sprite, &d, sprite->frameIndex);
    Host::PrimCacheDraw(key);
  } else {
    const int32_t bits = Host::PrimBlendBits(SpriteImageBlend(sprite->image)) | Host::PrimModeBits(d.depthMatrix);
    HostLock lock;
    Host::PrimCacheBuildSprite(key, sprite, &d, sprite->frameIndex, bits);
  }
  return scratch;
}

// Can be called again without harm to the cache, as records already cleared are inactive and
// skipped.
void SpritePoolRelease(SpritePool* pool) {
  for (int32_t i = 0; i < pool->count; ++i) {
    SpriteParticle& p = pool->records[i];
    if (p.active == 0) continue;
    ReleaseKey(p, i);
    p = SpriteParticle{};
  }
}

// Sets only position, velocity and rotation on top of the allocation's defaults. A caller that
// changes nothing more gets a particle without flags that dies on its 60th step.
SpriteParticle* SpriteEmitScattered(SpritePool* pool, const void* item, const Vec4& at, float position_spread,
                                    float velocity_spread) {
  SpriteParticle* p = SpritePoolAlloc(pool, item);
  if (p == nullptr) return nullptr;
  const float x = TimedSpread(position_spread);
  const float y = TimedSpread(position_spread);
  const float z = TimedSpread(position_spread);
  p->position = Vec4{at.x + x, at.y + y, at.z + z, 1.0f};
  const float vx = TimedSpread(velocity_spread);
  const float vy = TimedSpread(velocity_spread);
  const float vz = TimedSpread(velocity_spread);
  p->velocity = Vec4{vx, vy, vz, 0.0f};
  p->sprite.rotation = TimedRandomAngle();
  return p;
}

int TimedTableSignalDrawSprites() {
  // The scratch block is fetched only once the frame is loaded; the table's signal draw runs
  // either way.
  if (FrameLoaded != 0) SpriteScratch = TimedBlock(2);
  return TimedTableSignalDraw();
}
