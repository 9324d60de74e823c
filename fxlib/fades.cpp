/*
 * Runs timed screen effects as pool tasks, each driven by a record that the caller owns. The start
 * functions fill the record and queue its task; the task then counts down the delay, works out the
 * current value from framesLeft and passes it to the host until it frees its node. Shakes instead
 * merge their offset into the shared ScreenShake. The task reads the record afresh on each call,
 * so fields written after the start still take effect.
 */
#include "fxlib/fades.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/standard_frame.h"

namespace {

constexpr float kColorFloor = 0.01f;

// Only values not above 0 are replaced: with a floor of 0.01, 0.005 stays 0.005 and 0 becomes
// 0.01.
float Raised(float v, float floor) { return v > 0.0f ? v : floor; }
float Magnitude(float v) { return v < 0.0f ? -v : v; }

// (count - left) parts of `to` and `left` parts of `from`, in integers; the
// end value when there is no count.
int32_t Mix(int32_t from, int32_t to, int32_t left, int32_t count) {
  if (count == 0) return to;
  // From 0 to 128 with 5 of 20 frames left this gives (15 * 128 + 0 * 5) / 20 = 96; the division
  // drops any fraction.
  return ((count - left) * to + from * left) / count;
}

}  // namespace

void ColorScaleSet(Vec4* v) {
  float* const c[4] = {&v->x, &v->y, &v->z, &v->w};
  for (float* f : c)
    if (!(*f > 0.0f)) *f = kColorFloor;
  Host::ScreenSetColorScale(v->x, v->y, v->z, v->w);
  Host::ScreenSetLevel(v->x * SavedRenderState.screenLevel);
}

TaskNode* ColorFadeStartFloor(ColorFadeRecord* record, int32_t frames, float from, float to, int32_t delay,
                              float floor) {
  from = Raised(from, floor);
  to = Raised(to, floor);
  record->from = Vec4{from, from, from, 1.0f};
  record->to = Vec4{to, to, to, 1.0f};
  record->delay = delay;
  // Cleared on each start, so a caller that wants the render colour to fade must set the flag to
  // 1, with fromColor and toColor, after this call.
  record->colorFlag = 0;
  record->frameCount = frames;
  record->framesLeft = frames;
  return TaskStart(&ColorFadeTask, TaskWord(record), 1);
}

TaskNode* ColorFadeStart(ColorFadeRecord* record, int32_t frames, float from, float to, int32_t delay) {
  return ColorFadeStartFloor(record, frames, from, to, delay, kColorFloor);
}

void ColorFadeTask(TaskNode* node) {
  ColorFadeRecord* r = TaskData<ColorFadeRecord>(node);
  const int32_t step = *FrameStep;
  if (r->delay > 0) {
    // A step larger than the remaining delay is not carried over into the fade, which begins on
    // the next call.
    r->delay -= step;
    return;
  }
  r->framesLeft -= step;
  if (r->framesLeft < 0) r->framesLeft = 0;
  // d is the share of the fade still to go: 5 of 20 frames left gives 0.25, so the result is three
  // quarters `to` and one quarter `from`.
  const float d =
      r->frameCount != 0 ? static_cast<float>(r->framesLeft) / static_cast<float>(r->frameCount) : 0.0f;
  const float e = 1.0f - d;
  Vec4 v = {r->to.x * e + r->from.x * d, r->to.y * e + r->from.y * d, r->to.z * e + r->from.z * d,
            r->to.w * e + r->from.w * d};
  // This comes first because ColorScaleSet raises factors not above 0 in v itself; the host gets
  // the unraised ones here.
  Host::ColorFactorsSet(&v);
  ColorScaleSet(&v);
  if (r->colorFlag == 1) {
    int32_t c[4];
    for (int i = 0; i < 4; ++i) c[i] = Mix(r->fromColor[i], r->toColor[i], r->framesLeft, r->frameCount);
    Host::RenderColorSet(c);
  }
  // Tested after the values are applied, so the end value is set before the node goes.
  if (r->framesLeft <= 0) TaskFree(node);
}

TaskNode* RgbaFadeStart(RgbaFadeRecord* record, int32_t frames) {
  record->frameCount = frames;
  record->framesLeft = frames;
  record->hold = 0;
  return TaskStart(&RgbaFadeTask, RgbaFadeData(record), 0);
}

TaskNode* RgbaFadeTaskStart(RgbaFadeTaskRecord* record, const RgbaFadeRecord& fade) {
  record->fade = fade;
  return TaskStart(&RgbaFadeTask, RgbaFadeData(&record->fade), 0);
}

TaskNode* ValueFadeStart(ValueFadeRecord* record, int32_t from, int32_t to, int32_t delay, int32_t frames) {
  record->endRoutine = nullptr;
  record->from = from;
  record->to = to;
  record->delay = delay;
  record->framesLeft = frames;
  record->frameCount = frames;
  record->flags = 0;
  return TaskStart(&ValueFadeTask, TaskWord(record), 1);
}

TaskNode* ScreenShakeStartCurve(ScreenShakeRecord* record, const ScreenShakeCurve& curve) {
  for (int k = 0; k < 3; ++k) {
    record->x[k] = curve.x[k];
    record->y[k] = curve.y[k];
  }
  // Starting a task only queues it, so the delay and flags written after
  // are in place before its first frame.
  TaskNode* node = ScreenShakeStart(record, curve.step, curve.frames);
  // These go into the record and not the node, so they are harmless when the pool was full and
  // node is null.
  record->delay = curve.delay;
  record->flags = curve.flags;
  return node;
}

TaskNode* ScreenShakeStart(ScreenShakeRecord* record, float step, int32_t frames) {
  record->endRoutine = nullptr;
  record->t = 0.0f;
  record->step = step;
  record->delay = 0;
  record->framesLeft = frames;
  record->flags = 0;
  return TaskStart(&ScreenShakeTask, TaskWord(record), 1);
}

void RgbaFadeTask(TaskNode* node) {
  RgbaFadeRecord* r = reinterpret_cast<RgbaFadeRecord*>(static_cast<uintptr_t>(node->data + kRgbaFadeDataOffset));
  if (r->delay > 0) {
    r->delay -= 1;
    return;
  }
  // Counting comes before drawing. With 2 frames and a hold of 1 the calls draw the halfway
  // colour, the end colour, the end colour again, and the fourth call frees the task without
  // drawing.
  if (r->framesLeft != 0) {
    r->framesLeft -= 1;
  } else if (r->hold != 0) {
    r->hold -= 1;
  } else {
    TaskFree(node);
    return;
  }
  int32_t c[4];
  for (int i = 0; i < 4; ++i) c[i] = Mix(r->from[i], r->to[i], r->framesLeft, r->frameCount);
  // Colour channels run to 255 but alpha is scaled by 1 / 128, so an alpha of 128 becomes 1.0.
  Host::ScreenFadeRect(static_cast<float>(c[0]) / 255.0f, static_cast<float>(c[1]) / 255.0f,
                       static_cast<float>(c[2]) / 255.0f, static_cast<float>(c[3]) * 0.0078125f,
                       Host::PrimBlendBits(r->blend));
}

void ValueFadeTask(TaskNode* node) {
  ValueFadeRecord* r = TaskData<ValueFadeRecord>(node);
  if (r->delay > 0) {
    r->delay -= 1;
    return;
  }
  // Set before counting, so the first call after the delay gives exactly `from`, and a fade of 20
  // frames sets 21 values, the last being `to`.
  Host::EffectScalarSet(Mix(r->from, r->to, r->framesLeft, r->frameCount));
  if (r->framesLeft != 0) {
    r->framesLeft -= 1;
    return;
  }
  // With kFadeKeep framesLeft stays 0, so the end routine runs again on each later call. The flags
  // are read after it, so it can still change them.
  if (r->endRoutine != nullptr) r->endRoutine(r);
  if (r->flags & kFadeKeep) return;
  r->flags |= kFadeEnded;
  TaskFree(node);
}

void ScreenShakeTask(TaskNode* node) {
  ScreenShakeRecord* r = TaskData<ScreenShakeRecord>(node);
  if (r->delay > 0) {
    r->delay -= 1;
    return;
  }
  // Counted first, so a shake of 10 frames moves the screen on 9 calls; the tenth ends it with
  // offset 0.
  if (r->framesLeft > 0) r->framesLeft -= 1;
  float x = 0.0f, y = 0.0f;
  if (r->framesLeft > 0) {
    r->t += r->step;
    const float t = r->t, e = 1.0f - t;
    // Quadratic Bezier: at t = 0.5 the three control values weigh 0.25, 0.5 and 0.25. t is not
    // clamped, so step times frames decides how much of the curve is used.
    x = e * e * r->x[0] + 2.0f * e * t * r->x[1] + t * t * r->x[2];
    y = e * e * r->y[0] + 2.0f * e * t * r->y[1] + t * t * r->y[2];
    if (r->flags & kShakeRandomX) x = Host::RandomFloatScaled(x);
    if (r->flags & kShakeRandomY) y = Host::RandomFloatScaled(y);
  } else {
    if (r->endRoutine != nullptr) r->endRoutine(r);
    if (!(r->flags & kShakeKeep)) {
      r->flags |= kShakeEnded;
      TaskFree(node);
    }
  }
  // The shake turns its direction frame by frame.
  if (r->framesLeft & 1) {
    x = -x;
    y = -y;
  }
  // Only a larger offset replaces the stored one, so shakes running together do not add up: 3 and
  // -5 leave -5.
  if (Magnitude(x) > Magnitude(ScreenShake.x)) ScreenShake.x = x;
  if (Magnitude(y) > Magnitude(ScreenShake.y)) ScreenShake.y = y;
}
