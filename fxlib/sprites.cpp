/*
 * Steps flip-book animations and draws their current frame as primitives held in the host's cache.
 * A drawer calls SpriteAnimStep first and passes the entry it returns to one of the draws, which
 * resolves the handle again. The draws differ only in where the cache key comes from and meet in
 * DrawWith, which updates the primitive found under that key or builds one.
 */
#include "fxlib/sprites.h"

#include "frame/frame.h"
#include "frame/host_table.h"

constinit SpriteDrawParams EffectSpriteParams = {};
constinit void* EffectSpriteWorkBuffer = nullptr;

namespace {

const uint8_t* Resolve(const SpriteAnimState* a) {
  return static_cast<const uint8_t*>(Host::HandleResolve(a->handle));
}

const SpriteFrameEntry* EntryAt(const uint8_t* resource, int32_t index) {
  // Entries lie 8 bytes apart, so index 3 is 24 bytes past the first. Nothing is checked here: the
  // index must already be below the frame count.
  return reinterpret_cast<const SpriteFrameEntry*>(resource + kSpriteFirstEntry + 8 * index);
}

void DrawWith(const uint8_t* resource, const SpriteAnimState* a, const SpriteFrameEntry* entry,
              SpriteDrawParams* params, uint64_t key) {
  int32_t found;
  {
    HostLock lock;
    found = Host::PrimCacheFind(key);
  }
  const int32_t frame = a->frameIndex;
  if (found != 0) {
    HostLock lock;
    Host::PrimCacheUpdateSprite(key, a, params, frame);
    Host::PrimCacheDraw(key);
    return;
  }
  // The offset counts from the start of the resource, not from the entry.
  const uint8_t* image = resource + entry->imageOffset;
  const int32_t bits = Host::PrimBlendBits(SpriteImageBlend(image)) | Host::PrimModeBits(params->depthMatrix);
  HostLock lock;
  Host::PrimCacheBuildSprite(key, a, params, frame, bits);
}

}  // namespace

const SpriteFrameEntry* SpriteAnimStep(SpriteAnimState* a) {
  const uint8_t* r = Resolve(a);
  if (r == nullptr) return nullptr;
  const uint16_t count = reinterpret_cast<const SpriteResourceHead*>(r)->frameCount;
  if (count == 0) {
    // Stepping past the last of no frames: the animation has ended.
    a->playing = 0;
    return nullptr;
  }
  const SpriteFrameEntry* e = EntryAt(r, a->frameIndex);
  if (a->playing == 0) return e;
  a->timer = static_cast<int16_t>(a->timer - kSpriteTimerStep);
  if (a->timer > 0) return e;
  a->frameIndex = static_cast<int16_t>(a->frameIndex + 1);
  if (a->frameIndex >= count) {
    // Here e is still the entry that just ran out, so the last frame's own flag picks the ending.
    // With 4 frames, index 3 becomes 4: a looping animation goes on at 0, any other steps back to
    // 3 and stops, and later calls keep returning that entry.
    if ((e->flags & kSpriteFrameLoop) != 0) {
      a->frameIndex = 0;
    } else {
      a->frameIndex = static_cast<int16_t>(a->frameIndex - 1);
      a->playing = 0;
      return e;
    }
  }
  e = EntryAt(r, a->frameIndex);
  a->timer = e->duration;
  return e;
}

void SpriteDraw(const SpriteAnimState* a, const SpriteFrameEntry* entry, SpriteDrawParams* params, int32_t slot) {
  if (entry == nullptr) return;
  const uint8_t* r = Resolve(a);
  if (r == nullptr) return;
  DrawWith(r, a, entry, params, Host::PrimCacheMakeKey(r, slot));
}

void SpriteDraw(const SpriteAnimState* a, const SpriteFrameEntry* entry, SpriteDrawParams* params) {
  SpriteDraw(a, entry, params, 0);
}

void SpriteDrawKeyed(const SpriteAnimState* a, const SpriteFrameEntry* entry, SpriteDrawParams* params,
                     uint64_t key) {
  if (entry == nullptr) return;
  const uint8_t* r = Resolve(a);
  if (r == nullptr) return;
  DrawWith(r, a, entry, params, key);
}

void SpriteDrawParamsReset(TaskNode*) {
  EffectSpriteParams = SpriteDrawParams{};
  EffectSpriteParams.drawFlags = kSpriteDrawFlag;
  EffectSpriteParams.workBuffer = EffectSpriteWorkBuffer;
}

TaskNode* SpriteDrawParamsResetStart() { return TaskStart(&SpriteDrawParamsReset, 0, 1); }

void SpritePrimRelease(void* owner, int32_t id) {
  // For primitives drawn by slot the owner must be the resolved resource, since SpriteDraw makes
  // its key from that address and not from the handle.
  const uint64_t key = Host::PrimCacheMakeKey(owner, id);
  HostLock lock;
  Host::PrimCacheRelease(key);
}

void SpriteColorRamp(int32_t* frames, int32_t* counter, const uint8_t from[4], const uint8_t to[4],
                     const uint8_t after[4], uint8_t out[4]) {
  const int32_t n = *frames;
  if (n <= 0) {
    for (int i = 0; i < 4; ++i) out[i] = after[i];
    return;
  }
  const int32_t k = *counter < 0 ? -*counter : *counter;
  // With n = 4, from 128 and to 0, counter 1 gives (128 * 3 + 0 * 1) / 4 = 96. Counting from 0,
  // the ramp lasts 5 calls, k = 0 to 4, and its last colour is exactly `to`.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>((from[i] * (n - k) + to[i] * k) / n);
  *counter += 1;
  if (*counter > n) *frames = 0;
}

void SpriteViewMatrix(Mat4* w, Mat4* s, const Mat4* view, float scale, float spin, const Vec4* position) {
  s->m[0] = scale;
  s->m[5] = scale;
  s->m[10] = scale;
  Host::MatRotateZ(w, s, spin);
  // Must follow the turn, which fills w from s and would overwrite row 3.
  Host::VecTransform(reinterpret_cast<Vec4*>(&w->m[12]), view, position);
}
