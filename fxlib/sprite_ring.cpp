/*
 * Moves, colours and draws sprites held in fixed record arrays that the effect supplies. An init
 * routine ties an array to its header and task and must come before allocation; the task then
 * steps every used record once per run. The bounce ring and the bounce-sprite pool go through the
 * same stepping routine on different arrays. The tasks share EffectSpriteParams, so each sets the
 * matrix pointers again before it draws.
 */
#include "fxlib/sprite_ring.h"

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/sprites.h"

constinit SpriteRing EffectSpriteRing = {};
constinit BounceRing EffectBounceRing = {};
constinit BounceSpritePool EffectBounceSpritePool = {};

namespace {

constexpr uint8_t kGrey[4] = {0x80, 0x80, 0x80, 0x80};

}  // namespace

TaskNode* SpriteRingInit(SpriteRingRecord* records, int32_t count) {
  return SpriteRecordsStart(EffectSpriteRing, records, count, &SpriteRingDrawTask);
}

SpriteRingRecord* SpriteRingAlloc() {
  SpriteRingRecord* r = SpriteRecordTake(EffectSpriteRing);
  if (r != nullptr) r->spriteFlags = 0;
  return r;
}

void SpriteRingDrawTask(TaskNode*) {
  SpriteRing& ring = EffectSpriteRing;
  SpriteDrawParams& params = EffectSpriteParams;
  Mat4 projection, view, w, s, x;
  Host::CameraGetProjectionMatrix(&projection);
  Host::CameraGetViewMatrix(&view);
  params.matrix = &w;
  Host::MatIdentity(&s);
  int32_t live = 0;
  for (int32_t i = 0; i < ring.count; ++i) {
    SpriteRingRecord& r = ring.records[i];
    if (r.used == 0) continue;
    live += 1;
    r.position.x += r.velocity[0];
    r.position.y += r.velocity[1];
    r.position.z += r.velocity[2];
    SpriteViewMatrix(&w, &s, &view, r.scale, r.spin, &r.position);
    // Reset for every record, since the pointer would otherwise carry over from an earlier sprite
    // that had the offset.
    params.depthMatrix = nullptr;
    if ((r.spriteFlags & kSpriteRingDepthOffset) != 0) {
      x = w;
      x.m[14] += r.depthOffset;
      params.depthMatrix = &x;
    }
    SpriteColorRamp(&r.colorFrames, &r.colorCounter, r.colorFrom, r.colorTo, r.colorTo, params.color);
    SpriteDrawAndAge(r, params, i);
  }
  ring.liveCount = live;
}

namespace {

// One frame of every used bounce record: fall and move, the record's
// callback, the floor test with its bounce, spin, colour and draw.
void BounceRecordsStep(BounceRingRecord* records, int32_t count, const Mat4& view) {
  SpriteDrawParams& params = EffectSpriteParams;
  Mat4 w, s;
  params.matrix = &w;
  params.depthMatrix = nullptr;
  Host::MatIdentity(&s);
  for (int32_t i = 0; i < count; ++i) {
    BounceRingRecord& r = records[i];
    if (r.used == 0) continue;
    r.fallSpeed += r.fallStep;
    const float d = r.fallSpeed + r.velocity[1];
    r.position.x += r.velocity[0];
    r.position.y += d;
    r.position.z += r.velocity[2];
    // Runs before the floor test, so a position changed by the callback is still held to the
    // ground.
    if (r.updateCallback != nullptr) r.updateCallback(&r);
    if ((r.bounceFlags & kBounceNoGround) == 0 && r.position.y >= r.groundY) {
      if (r.velocity[1] != 0.0f && d != 0.0f) {
        const float f = r.position.y / d;
        r.position.x -= f * r.velocity[0];
        r.position.z -= f * r.velocity[2];
      }
      r.position.y = r.groundY;
      // Positive y is down and velocity[1] keeps the launch speed, so each bounce repeats the
      // launch against a changed pull. With velocity[1] = -4 and a factor of 2, a step of 0.5
      // becomes 1 and the climb shrinks from 14 to 6.
      r.fallStep *= r.bounceFactor;
      const float step = r.fallStep < 0.0f ? -r.fallStep : r.fallStep;
      const float rise = r.velocity[1] < 0.0f ? -r.velocity[1] : r.velocity[1];
      // Once one step of fall exceeds the launch speed no climb is left, so the launch is dropped.
      if (step > rise) {
        r.velocity[1] = 0.0f;
        r.fallStep = r.bounceFactor;
      }
      r.fallSpeed = 0.0f;
      // Applied at every floor contact, so a sprite resting on the ground slows each frame: at
      // 0.5, a speed of 8 goes to 4, 2, 1.
      r.velocity[0] *= r.slideFactor;
      r.velocity[2] *= r.slideFactor;
    }
    r.spin = WrapAngleOnce(r.spin + r.spinSpeed);
    SpriteViewMatrix(&w, &s, &view, r.scale, r.spin, &r.position);
    // The last colour, used without a ramp, is grey here, where the sprite ring passes colorTo.
    SpriteColorRamp(&r.colorFrames, &r.colorCounter, r.colorFrom, r.colorTo, kGrey, params.color);
    SpriteDrawAndAge(r, params, i);
  }
}

}  // namespace

void BounceRingDrawTask(TaskNode*) {
  Mat4 projection, view;
  Host::CameraGetProjectionMatrix(&projection);
  Host::CameraGetViewMatrix(&view);
  BounceRecordsStep(EffectBounceRing.records, EffectBounceRing.count, view);
}

TaskNode* BounceSpritePoolInit(BounceSprite* records, int32_t count) {
  return SpriteRecordsStart(EffectBounceSpritePool, records, count, &BounceSpriteUpdate);
}

BounceSprite* BounceSpriteAlloc() {
  BounceSprite* r = SpriteRecordTake(EffectBounceSpritePool);
  if (r != nullptr) r->slideFactor = 1.0f;
  return r;
}

void BounceSpriteUpdate(TaskNode*) {
  Mat4 view;
  Host::CameraGetViewMatrix(&view);
  BounceRecordsStep(EffectBounceSpritePool.records, EffectBounceSpritePool.count, view);
}

void BounceSpritePoolRelease() { SpriteRecordsRelease(EffectBounceSpritePool.records, EffectBounceSpritePool.count); }

void SpriteRingRelease() { SpriteRecordsRelease(EffectSpriteRing.records, EffectSpriteRing.count); }

void ShardSpritePoolRelease(TaskNode** task, void* records) {
  if (*task == nullptr) return;
  TaskFree(*task);
  *task = nullptr;
  uint8_t* base = static_cast<uint8_t*>(records);
  for (int32_t i = 0; i < kShardSpriteRecords; ++i) {
    // Record 3 sits at byte 600 and releases sprites 3, 1003 and 2003; with i below 100 the three
    // index ranges never meet.
    void* owner = base + kShardSpriteRecordSize * i;
    SpritePrimRelease(owner, i);
    SpritePrimRelease(owner, i + 1000);
    SpritePrimRelease(owner, i + 2000);
  }
}
