#include "fxlib/trail_ribbon.h"

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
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
  for (Vec4& p : r->positions) p = *start;
}

void TrailRibbonDraw(TrailRibbon* r, const Mat4* m, const Vec4* position) {
  SpriteDrawParams& params = EffectSpriteParams;
  Mat4 projection, view, w;
  Host::CameraGetProjectionMatrix(&projection);
  Host::CameraGetViewMatrix(&view);
  const SpriteFrameEntry* entry = SpriteAnimStep(&r->anim);
  params.matrix = &w;
  params.depthMatrix = nullptr;

  r->writeIndex += 1;
  if (r->writeIndex >= kTrailPositions || r->writeIndex < 0) r->writeIndex = 0;
  r->positions[r->writeIndex] = *position;

  // Walk back from the newest point one segment at a time; `acc` is the
  // distance along the current segment at which the next sprite sits.
  int32_t c = r->writeIndex;
  float acc = 0.0f, len = 0.0f;
  int32_t segments_left = kTrailPositions;
  Vec4 a{}, d{};
  const int32_t count = r->spriteCount;
  for (int32_t k = 0; k < count; ++k) {
    if (acc >= len) {
      const int32_t p = c == 0 ? kTrailPositions - 1 : c - 1;
      acc -= len;
      a = r->positions[c];
      Host::VecSub(&d, &r->positions[p], &a);
      len = FSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      c = p;
      if (--segments_left == 0) break;
      if (len == 0.0f) continue;
    }
    for (int i = 0; i < 4; ++i)
      params.color[i] = static_cast<uint8_t>((r->colorHead[i] * (count - k) + r->colorTail[i] * k) / count);

    Vec4 point;
    if (acc >= len) {
      point = a;
    } else {
      const float t = acc / len;
      const Vec4 step = {d.x * t, d.y * t, d.z * t, d.w * t};
      Host::VecAdd(&point, &a, &step);
      acc += r->spacing;
    }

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

void TrailRibbonRelease(TrailRibbon* r, int32_t n) {
  for (int32_t id = 0; id < n; ++id) SpritePrimRelease(r, id);
}

TaskNode* TrailRibbonTaskStart(TrailShot* s, float speed) {
  s->velocity = Vec4{0.0f, 0.0f, -speed, 0.0f};
  const Vec4& from = s->instance.translation;
  const float dx = s->target.x - from.x, dy = s->target.y - from.y, dz = s->target.z - from.z;
  const float h = FSqrt(dx * dx + dz * dz);
  const float pitch = FAtan2(dy, h);
  float yaw = kThreeHalfPi - FAtan2(dz, dx);
  if (yaw > kPi)
    yaw -= kTwoPi;
  else if (yaw < -kPi)
    yaw += kTwoPi;
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateX(&turn, &turn, pitch);
  Host::MatRotateY(&turn, &turn, yaw);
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
  if (s->delay != 0) Host::VecAdd(&next, &at, &s->velocity);
  const float dx = next.x - s->target.x, dy = next.y - s->target.y, dz = next.z - s->target.z;
  const float dist = FSqrt(dx * dx + dy * dy + dz * dz);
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
    s->ribbon.spriteCount = static_cast<int32_t>(static_cast<float>(s->ribbon.spriteCount) * 0.5f);
    const Mat4 scale = TrailScaleMatrix(s->width);
    TrailRibbonDraw(&s->ribbon, &scale, &s->target);
  } else {
    s->shotFlags |= kTrailShotEnded;
    TaskFree(node);
  }
}
