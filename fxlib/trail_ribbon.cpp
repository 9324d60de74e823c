/*
 * Draws chains of sprites back along the recent path of a moving point, and flies a shot that can
 * draw such a chain behind it. Both draw routines store the new position in a ring, then let
 * TrailWalkStep choose the segment and TrailWalkPoint the spot for each sprite. They share
 * EffectSpriteParams, which they point at local matrices and refill for each sprite. A shot's node
 * runs TrailShotTask until arrival, then TrailShotFadeTask if it has a ribbon.
 */
#include "fxlib/trail_ribbon.h"

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/sprites.h"

Mat4 TrailScaleMatrix(float d) {
  Mat4 m{};
  m.m[0] = d;
  m.m[5] = d;
  m.m[10] = d;
  m.m[15] = 1.0f;
  return m;
}

void TrailRibbonInit(TrailRibbon* r, int32_t handle, const Vec4* start) {
  r->anim = SpriteAnimState{handle, 1, -1, kSpriteTimerStep};
  for (int i = 0; i < 4; ++i) {
    r->colorHead[i] = 0x80;
    r->colorTail[i] = 0;
  }
  r->writeIndex = 0;
  r->scaleHead = 1.0f;
  r->scaleTail = 1.0f;
  // With every slot at the start point, the unused segments have length 0 and are skipped, so the
  // ribbon grows out of that point.
  for (Vec4& p : r->positions) p = *start;
}

TrailWalk TrailWalkFrom(int32_t newest) {
  // along and length both start at 0, which makes the first step load a segment.
  TrailWalk w{};
  w.cursor = newest;
  w.segmentsLeft = kTrailPositions;
  return w;
}

TrailStep TrailWalkStep(TrailWalk* w, const Vec4* positions, const uint8_t* filled, bool wholeLengths) {
  if (!(w->along >= w->length)) return TrailStep::kPlace;
  const int32_t older = w->cursor == 0 ? kTrailPositions - 1 : w->cursor - 1;
  // The distance left over carries into the next segment, keeping the spacing even across a
  // corner: along 5 on a length of 3 goes on at 2. Only one segment is taken per call, however
  // short it is.
  w->along -= w->length;
  if (filled != nullptr && filled[older] != 1) return TrailStep::kEnd;
  w->start = positions[w->cursor];
  Host::VecSub(&w->span, &positions[older], &w->start);
  const Vec4& d = w->span;
  w->length = FSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (wholeLengths) w->length = static_cast<float>(static_cast<int32_t>(w->length));
  w->cursor = older;
  // The count starts at 32, so 31 segments are usable; the 32nd would join the oldest position
  // back to the newest.
  if (--w->segmentsLeft <= 0) return TrailStep::kEnd;
  return w->length == 0.0f ? TrailStep::kSkip : TrailStep::kPlace;
}

Vec4 TrailWalkPoint(TrailWalk* w, float spacing) {
  // along is left unchanged here, so the next step moves to the following segment. The test also
  // keeps a length of 0 out of the division.
  if (w->along >= w->length) return w->start;
  const float t = w->along / w->length;
  const Vec4& d = w->span;
  const Vec4 step = {d.x * t, d.y * t, d.z * t, d.w * t};
  Vec4 point;
  Host::VecAdd(&point, &w->start, &step);
  w->along += spacing;
  return point;
}

void TrailRibbonDraw(TrailRibbon* r, const Mat4* m, const Vec4* position) {
  SpriteDrawParams& params = EffectSpriteParams;
  Mat4 projection, view, w;
  Host::CameraGetProjectionMatrix(&projection);
  Host::CameraGetViewMatrix(&view);
  const SpriteFrameEntry* entry = SpriteAnimStep(&r->anim);
  params.matrix = &w;
  params.depthMatrix = nullptr;

  // The index moves before the store, so after a draw it names the newest slot; SpriteTrail's
  // index names the next slot to write.
  r->writeIndex += 1;
  if (r->writeIndex >= kTrailPositions || r->writeIndex < 0) r->writeIndex = 0;
  r->positions[r->writeIndex] = *position;

  TrailWalk walk = TrailWalkFrom(r->writeIndex);
  const int32_t count = r->spriteCount;
  for (int32_t k = 0; k < count; ++k) {
    const TrailStep step = TrailWalkStep(&walk, r->positions, nullptr, false);
    if (step == TrailStep::kEnd) break;
    if (step == TrailStep::kSkip) continue;
    // With count 4 and alpha running from 128 to 0, the sprites get 128, 96, 64 and 32, so the
    // tail colour itself is not reached.
    for (int i = 0; i < 4; ++i)
      params.color[i] = static_cast<uint8_t>((r->colorHead[i] * (count - k) + r->colorTail[i] * k) / count);
    const Vec4 point = TrailWalkPoint(&walk, r->spacing);

    // The scale runs one step ahead of the colour: with count 4 it is 1/4 of the way at sprite 0
    // and reaches scaleTail at sprite 3.
    const float f = static_cast<float>(k + 1) / static_cast<float>(count);
    const float s = (1.0f - f) * r->scaleHead + f * r->scaleTail;
    w = Mat4{};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) w.m[4 * row + col] = m->m[4 * row + col] * s;
    Host::VecTransform(reinterpret_cast<Vec4*>(&w.m[12]), &view, &point);

    if (params.color[3] == 0) continue;
    SpriteDrawKeyed(&r->anim, entry, &params, Host::PrimCacheMakeKey(r, k));
  }
}

void SpriteTrailInit(SpriteTrail* t, int32_t handle) {
  t->sprite = SpriteAnimState{handle, 1, -1, kSpriteTimerStep};
  for (int i = 0; i < 4; ++i) {
    t->headColor[i] = 128;
    t->tailColor[i] = 0;
  }
  t->headScale = 1.0f;
  t->tailScale = 1.0f;
  t->seed = rand() & 0xffff;
  t->writeIndex = 0;
  // The slots stay unset; the walk ends at the first older slot whose flag is not 1 and so does
  // not read them.
  for (uint8_t& f : t->slotFlags) f = 0;
}

int32_t SpriteTrailPush(SpriteTrail* t, const Vec4* position) {
  if (t->writeIndex < 0 || t->writeIndex >= kTrailPositions) t->writeIndex = 0;
  const int32_t written = t->writeIndex;
  t->slots[written] = *position;
  t->slotFlags[written] = 1;
  t->writeIndex = written + 1 >= kTrailPositions ? 0 : written + 1;
  return written;
}

float SpriteTrailShade(const SpriteTrail* t, int32_t i, int32_t n, uint8_t* color) {
  for (int c = 0; c < 4; ++c) color[c] = static_cast<uint8_t>((t->headColor[c] * (n - i) + t->tailColor[c] * i) / n);
  const float f = static_cast<float>(i + 1) / static_cast<float>(n);
  return (1.0f - f) * t->headScale + f * t->tailScale;
}

float SpriteTrailRoll(uint32_t seed) {
  return (static_cast<float>(static_cast<int32_t>(seed) - 0x7fff) * (1.0f / 32768.0f)) * kPi;
}

const SpriteFrameEntry* SpriteTrailFrame(const SpriteTrail* t, const uint8_t* resource, int32_t frames,
                                         uint32_t seed) {
  // One subtraction wraps the sum as long as frameIndex lies in 0 to frames - 1: 8 frames, seed 13
  // and frameIndex 6 give 5 + 6 = 11, then 3.
  int32_t frame = static_cast<int32_t>(seed % static_cast<uint32_t>(frames)) + t->sprite.frameIndex;
  if (frame >= frames) frame -= frames;
  return reinterpret_cast<const SpriteFrameEntry*>(resource + kSpriteFirstEntry + 8 * frame);
}

void SpriteTrailDraw(SpriteTrail* t, const Mat4* g, const Vec4* position, const SpriteTrailForm& form) {
  SpriteDrawParams& params = EffectSpriteParams;
  Mat4 proj, view, m, nearer;
  Host::CameraGetProjectionMatrix(&proj);
  Host::CameraGetViewMatrix(&view);
  params.matrix = &m;
  params.depthMatrix = form.depthCopy ? &nearer : nullptr;

  TrailWalk walk = TrailWalkFrom(SpriteTrailPush(t, position));
  const SpriteFrameEntry* entry = SpriteAnimStep(&t->sprite);
  const uint8_t* resource = static_cast<const uint8_t*>(Host::HandleResolve(t->sprite.handle));
  const int32_t frames = resource != nullptr ? reinterpret_cast<const SpriteResourceHead*>(resource)->frameCount : 0;
  // Works on a copy, so every call repeats the same sequence and the nth placed sprite keeps its
  // roll from frame to frame.
  uint32_t seed = static_cast<uint32_t>(t->seed);
  const int32_t n = t->spriteCount;
  for (int32_t i = 0; i < n; ++i) {
    const TrailStep step = TrailWalkStep(&walk, t->slots, t->slotFlags, form.wholeLengths);
    if (step == TrailStep::kEnd) break;
    if (step == TrailStep::kSkip) continue;
    seed = SpriteTrailSeedStep(seed);
    const float scale = SpriteTrailShade(t, i, n, params.color);
    const Vec4 at = TrailWalkPoint(&walk, t->spacing);
    Host::MatIdentity(&m);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) m.m[4 * row + col] = g->m[4 * row + col] * scale;
    Host::MatRotateZ(&m, &m, SpriteTrailRoll(seed));
    // Written after the roll, so the rotation does not affect the sprite's position.
    Host::VecTransform(reinterpret_cast<Vec4*>(&m.m[12]), &view, &at);
    if (form.depthCopy) {
      nearer = m;
      // Shifted before any projection is applied, so the 3 units are view-space units.
      nearer.m[14] -= 3.0f;
      if (form.project) Host::MatMultiply(&nearer, &proj, &nearer);
    }
    if (form.project) Host::MatMultiply(&m, &proj, &m);
    // Tested after the walk and seed have advanced, so an undrawn sprite still takes its place.
    // The frames test keeps SpriteTrailFrame from dividing by 0.
    if (params.color[3] == 0 || entry == nullptr || frames <= 0) continue;
    const SpriteFrameEntry* drawn = SpriteTrailFrame(t, resource, frames, seed);
    if (form.keyedQuads)
      SpriteDraw(&t->sprite, drawn, &params, i);
    else
      SpriteDraw(&t->sprite, drawn, &params);
  }
}

void TrailRibbonRelease(TrailRibbon* r, int32_t n) {
  for (int32_t id = 0; id < n; ++id) SpritePrimRelease(r, id);
}

TaskNode* TrailRibbonTaskStart(TrailShot* s, float speed) {
  s->velocity = Vec4{0.0f, 0.0f, -speed, 0.0f};
  const Vec4& from = s->instance.translation;
  const float dx = s->target.x - from.x, dy = s->target.y - from.y, dz = s->target.z - from.z;
  const float h = FSqrt(dx * dx + dz * dz);
  const float pitch = FAtan2(dy, h);
  const float yaw = DirectionFacing(dx, dz);
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateX(&turn, &turn, pitch);
  Host::MatRotateY(&turn, &turn, yaw);
  // The velocity starts along -z and is turned by the same pitch and yaw the instance gets, so the
  // two agree.
  const Vec4 forward = s->velocity;
  Host::VecTransform(&s->velocity, &turn, &forward);
  s->instance.angles.x = pitch;
  s->instance.angles.y = yaw;
  s->speed = speed;
  return TaskStart(&TrailShotTask, TaskWord(s), 0);
}

void TrailShotTask(TaskNode* node) {
  TrailShot* s = TaskData<TrailShot>(node);
  if (s->delay > 0) {
    s->delay -= 1;
    return;
  }
  Vec4& at = s->instance.translation;
  Vec4 next = at;
  // With delay 2, two calls only count down, the third leaves the shot unmoved and the fourth is
  // the first to move it.
  if (s->delay != 0) Host::VecAdd(&next, &at, &s->velocity);
  const float dx = next.x - s->target.x, dy = next.y - s->target.y, dz = next.z - s->target.z;
  const float dist = FSqrt(dx * dx + dy * dy + dz * dz);
  // The shot arrives once its next point is within one step of the target, and is then set on it
  // rather than overshooting: at speed 4 from distance 10 it moves to 6, then arrives.
  if (dist > s->speed) {
    if (s->delay == 0)
      s->delay = -1;  // the first flight frame does not move
    else
      at = next;
    if (s->flightCallback != nullptr) s->flightCallback(s);
  } else {
    at.x = s->target.x;
    at.y = s->target.y;
    at.z = s->target.z;
    at.w = 1.0f;
    // Runs before the drop below, so the callback comes before the instance is given up.
    if (s->arrivalCallback != nullptr) s->arrivalCallback(s);
    if ((s->shotFlags & kTrailShotKeepInstance) == 0 && s->manager != nullptr)
      PppInstanceDrop(s->manager, &s->instance);
    if ((s->shotFlags & kTrailShotRibbon) != 0) {
      node->callback = &TrailShotFadeTask;
    } else {
      s->shotFlags |= kTrailShotEnded;
      TaskFree(node);
      return;
    }
  }
  if ((s->shotFlags & kTrailShotRibbon) != 0) {
    const Mat4 scale = TrailScaleMatrix(s->width);
    TrailRibbonDraw(&s->ribbon, &scale, &at);
  }
}

void TrailShotFadeTask(TaskNode* node) {
  TrailShot* s = TaskData<TrailShot>(node);
  if (s->ribbon.spriteCount > 0) {
    // A count of 20 goes 10, 5, 2, 1, 0; the call after that ends the task.
    s->ribbon.spriteCount = static_cast<int32_t>(static_cast<float>(s->ribbon.spriteCount) * 0.5f);
    const Mat4 scale = TrailScaleMatrix(s->width);
    TrailRibbonDraw(&s->ribbon, &scale, &s->target);
  } else {
    s->shotFlags |= kTrailShotEnded;
    TaskFree(node);
  }
}
