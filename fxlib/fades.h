// Fades and shakes run as tasks: colour-factor fades of the screen (with the
// render colour), full-screen colour rectangles, fades of the host's scalar
// effect level and screen shakes. The effect fills a record in its static
// storage, starts the task with the record's address as data (phase 1) and
// keeps the record valid while the task runs; each task frees itself at its
// end unless its record asks to keep it.
//
// Fades of 0 frames stand at their end value at once (the fades interpolate
// by the frame count, which is never divided by when it is 0).
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/task_pool.h"

// Applies colour factors to the screen: each factor not above 0 becomes 0.01
// (written back into v), the screen colour scale is set to v and the screen
// level to v.x times the level saved at the start.
void ColorScaleSet(Vec4* v);

struct ColorFadeRecord {
  Vec4 from;              // colour factors at the start
  Vec4 to;                // at the end
  uint8_t fromColor[4];   // render colour at the start (colour flag 1)
  uint8_t toColor[4];
  int32_t delay;          // frames before the fade, counted down by FrameStep
  int32_t framesLeft;     // counted down by FrameStep, never below 0
  int32_t frameCount;
  int32_t colorFlag;      // 1: the render colour fades too
};
static_assert(sizeof(ColorFadeRecord) == 56);
static_assert(__builtin_offsetof(ColorFadeRecord, fromColor) == 32);
static_assert(__builtin_offsetof(ColorFadeRecord, delay) == 40);
static_assert(__builtin_offsetof(ColorFadeRecord, colorFlag) == 52);

// The task's data word points this many bytes before the record (the effect
// embeds the record in a larger one and hands the task that one's address).
constexpr uint32_t kRgbaFadeDataOffset = 128;
struct RgbaFadeRecord {
  uint8_t from[4];        // RGBA at the start; alpha 128 = opaque
  uint8_t to[4];
  int32_t delay;          // frames before the fade (1 per call)
  int32_t framesLeft;     // 1 per call
  int32_t frameCount;
  int32_t hold;           // frames the end colour stays after the fade
  uint8_t blend;          // blend code for PrimBlendBits
  uint8_t pad[3];
};
static_assert(sizeof(RgbaFadeRecord) == 28);
static_assert(__builtin_offsetof(RgbaFadeRecord, delay) == 8);
static_assert(__builtin_offsetof(RgbaFadeRecord, hold) == 20);
static_assert(__builtin_offsetof(RgbaFadeRecord, blend) == 24);

// A record laid out for RgbaFadeTask: the fade fields after a 128-byte head
// (RgbaFadeData(&record.fade) is the task's data word).
struct RgbaFadeTaskRecord {
  uint8_t head[kRgbaFadeDataOffset];
  RgbaFadeRecord fade;
};

constexpr uint16_t kFadeKeep = 0x0001;  // value fade: the task stays after the end
constexpr uint16_t kFadeEnded = 0x8000;

struct ValueFadeRecord;
using ValueFadeEnd = void (*)(ValueFadeRecord*);
struct ValueFadeRecord {
  ValueFadeEnd endRoutine;  // called when the fade has reached its end, or null
  int32_t from;
  int32_t to;
  int32_t delay;            // 1 per call
  int32_t framesLeft;       // 1 per call
  int32_t frameCount;
  uint16_t flags;           // kFadeKeep, kFadeEnded
  uint16_t pad;
};
static_assert(sizeof(ValueFadeRecord) == 28);
static_assert(__builtin_offsetof(ValueFadeRecord, flags) == 24);

constexpr uint16_t kShakeRandomX = 0x0001;
constexpr uint16_t kShakeRandomY = 0x0002;
constexpr uint16_t kShakeKeep = 0x0004;
constexpr uint16_t kShakeEnded = 0x8000;

struct ScreenShakeRecord;
using ScreenShakeEnd = void (*)(ScreenShakeRecord*);
struct ScreenShakeRecord {
  ScreenShakeEnd endRoutine;  // called when the shake has run out, or null
  float x[3];                 // quadratic Bezier control values of the horizontal amplitude
  float y[3];                 // the same for the vertical amplitude
  float t;                    // curve position
  float step;                 // added to t each frame
  int32_t delay;              // 1 per call
  int32_t framesLeft;         // 1 per call
  uint16_t flags;             // kShakeRandomX, kShakeRandomY, kShakeKeep, kShakeEnded
  uint16_t pad;
};
static_assert(sizeof(ScreenShakeRecord) == 48);
static_assert(__builtin_offsetof(ScreenShakeRecord, t) == 28);
static_assert(__builtin_offsetof(ScreenShakeRecord, flags) == 44);

// Fills the record for a colour-factor fade from (from, from, from, 1) to
// (to, to, to, 1) (a value not above `floor` becomes `floor`) and starts its
// task in phase 1; the node, or null when the task pool is full.
TaskNode* ColorFadeStartFloor(ColorFadeRecord* record, int32_t frames, float from, float to, int32_t delay,
                              float floor);
// The same with the floor 0.01.
TaskNode* ColorFadeStart(ColorFadeRecord* record, int32_t frames, float from, float to, int32_t delay);
// The forms compiled for a fixed frame count (20 or 30 frames; the delay is 0
// in the forms without it).
template <int32_t Frames>
TaskNode* ColorFadeStartFixed(ColorFadeRecord* record, float from, float to, int32_t delay = 0) {
  return ColorFadeStart(record, Frames, from, to, delay);
}

// Starts a full-screen colour fade on the record (its colours, delay and
// blend code already written): `frames` frames in all and to go, no hold,
// its task appended in phase 0; the node, or null when the task pool is full.
TaskNode* RgbaFadeStart(RgbaFadeRecord* record, int32_t frames);

// Copies `fade` into the record and starts it as written (its delay, frame
// count, frames to go and hold), its task appended in phase 0; the node, or
// null when the task pool is full.
TaskNode* RgbaFadeTaskStart(RgbaFadeTaskRecord* record, const RgbaFadeRecord& fade);

// Fills the record for a fade of the host's effect scalar from `from` to `to`
// after `delay` frames over `frames` (no end routine, no flags) and starts
// its task in phase 1; the node, or null when the task pool is full.
TaskNode* ValueFadeStart(ValueFadeRecord* record, int32_t from, int32_t to, int32_t delay, int32_t frames);

// Starts a screen shake on the record (its control values written before or
// after): t 0, `step` per frame, no delay, `frames` frames, no flags, no end
// routine; its task appended in phase 1; the node, or null when the task
// pool is full.
TaskNode* ScreenShakeStart(ScreenShakeRecord* record, float step, int32_t frames);

// A whole shake as the effects write it: the control values of both
// amplitudes, the step of t per frame, the frames, the flags and the delay.
struct ScreenShakeCurve {
  float x[3];
  float y[3];
  float step;
  int32_t frames;
  uint16_t flags;
  int32_t delay;
};
// Fills the record from the curve (t 0, no end routine) and starts its task
// in phase 1; the node, or null when the task pool is full.
TaskNode* ScreenShakeStartCurve(ScreenShakeRecord* record, const ScreenShakeCurve& curve);

// Task routines (phase 1 as a rule).
void ColorFadeTask(TaskNode* node);   // data: ColorFadeRecord*
void RgbaFadeTask(TaskNode* node);    // data: the RgbaFadeRecord's address - 128
void ValueFadeTask(TaskNode* node);   // data: ValueFadeRecord*
void ScreenShakeTask(TaskNode* node); // data: ScreenShakeRecord*

// The data word RgbaFadeTask expects for a record.
inline uint32_t RgbaFadeData(const RgbaFadeRecord* record) { return TaskWord(record) - kRgbaFadeDataOffset; }
