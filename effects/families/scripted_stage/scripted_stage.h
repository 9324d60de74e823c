// Routines the scripted staging effects share: the screen shake task and
// its starter, the value-fade starter, the per-frame routine that keeps an
// instance on a caster bone and the one that turns an instance to face the
// camera, and the walk and cached block draw of the meshes of the loaded
// model's parts.
#pragma once

#include <stdint.h>

#include "frame/fmath.h"
#include "fxlib/fades.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_records.h"
#include "fxlib/screen_zoom.h"
#include "fxlib/task_pool.h"

// The shake task on a ScreenShakeRecord (phase 1): after the delay the
// amplitude follows the two quadratic curves, randomised per axis when the
// record asks, negated while the frames left are odd; the larger magnitude
// of the frame wins per axis. At the end the end routine runs and the task
// frees itself unless the record keeps it.
void StageShakeTask(TaskNode* node);

// Fills the record (t 0) and appends the shake task in phase 1; the node, or
// null when the task pool is full.
struct StageShakeCurve {
  float x[3];
  float y[3];
  float dt;
  int32_t frames;
  uint16_t flags;
  int32_t delay;
};
TaskNode* StageShakeStart(ScreenShakeRecord* record, const StageShakeCurve& curve);

// Frames left = total = frames, flags 0, ValueFadeTask appended in phase 1;
// the caller has set the end routine, the two values and the delay.
TaskNode* StageValueFadeStart(ValueFadeRecord* record, int32_t frames);

// Instance per-frame routine: the instance's position is the caster's bone
// named by its user word, w 1.0.
void StageBoneFollow(PppInstance* p);

// Instance per-frame routine: the instance's matrix rows are the transpose
// of the camera's view matrix.
void StageBillboard(PppInstance* p);

// The parts of the model the PppManager's model word names: 32-byte entries
// from byte `listOffset` of the model, the mesh address in word 7 of each.
uint8_t* StagePartEntry(uint32_t listOffset, int k);
const uint8_t* StagePartMesh(uint32_t listOffset, int k);

// The mean of a mesh's face centres, w 1.0: the face groups (primitive list
// at byte 4, vertices of three 16-bit coordinates at byte 8, face total at
// byte 16; a 16-byte header with the type at byte 1 and the count at byte 2)
// are read until their counts reach the total; a triangle (type 2, 32
// bytes, indices at 12) adds its corner sum divided by 3, a quad (type 6, 40
// bytes, indices at 16) by 4, other groups only their header. The sum is
// divided by the total when it is above 0; a null mesh gives the origin.
Vec4 StageMeshCentre(const uint8_t* mesh);

// The host's draw record of a cached block, as the effects fill it.
struct StageBlockRecord {
  uint32_t size;          // 524
  uint32_t drawHandle;
  uint16_t flags;         // 0x8000
  uint8_t mode;
  uint8_t pad;
  uint32_t words3to5[3];
  uint32_t color;         // 0x804c4c4c
  uint32_t word7;
  const Mat4* worldView;  // word 8
  uint32_t words9to12[4];
  void* frameBuffer;      // word 13
  uint32_t words14to16[3];
  uint32_t word17;
  uint32_t word18;
  uint8_t rest[584 - 76];
};
static_assert(sizeof(StageBlockRecord) == 584);
static_assert(__builtin_offsetof(StageBlockRecord, color) == 24);
static_assert(__builtin_offsetof(StageBlockRecord, worldView) == 32);
static_assert(__builtin_offsetof(StageBlockRecord, frameBuffer) == 52);
static_assert(__builtin_offsetof(StageBlockRecord, word17) == 68);

// Clears the record and fills its size, draw handle, flags and colour.
void StageBlockRecordInit(StageBlockRecord* r);

// Draws `mesh` with the world matrix `m` through the host's primitive
// cache, keyed by the mesh: `worldView` = view x m, named by the record with
// `frameBuffer` and word 17 cleared; under the lock the cached block is
// updated and drawn, or built from the record's 584 bytes the first time.
// With `fetchProjection` the camera's projection matrix is read first.
void StageBlockDraw(const uint8_t* mesh, const Mat4* m, StageBlockRecord* r, Mat4* worldView,
                    void* frameBuffer, bool fetchProjection);

// Drops the cached block of each of the `count` part entries from
// `listOffset`, keyed by the entry, one lock around each release.
void StagePartBlocksRelease(uint32_t listOffset, int count);

// The heading of a direction, 3 pi / 2 - atan2(dz, dx), wrapped once into
// [-pi, pi] (WrapAngleOnce).
float StageHeading(float dz, float dx);

// A particle with the emitters' common animation fields (running, frame
// index 0xFFFF, timer 0x200, drag 1.0, no delay) and the model of entry
// `handle` of the manager's handle list; null when the pool has no free
// record.
ParticleRecord* StageEmit(int handle);
void StageSetVec3(float out[3], float x, float y, float z);

// A full-screen fade: the fade fields follow 128 bytes at the record's head.
struct StageRgbaFade {
  uint8_t head[kRgbaFadeDataOffset];
  RgbaFadeRecord fade;
};

// A full-screen fade of the record, in phase 0.
void StageRgbaFadeStart(StageRgbaFade* record, const RgbaFadeRecord& fade);
// A value fade from `from` to `to` after `delay` frames over `frames`.
void StageValueFade(ValueFadeRecord* record, int32_t from, int32_t to, int32_t delay, int32_t frames);
// The flash of a strike: the full-screen fade, the value fade from 100 to 0
// (3 frames of delay, 100 frames) and the 48-frame random shake (4, 2, 0).
void StageStrikeFlash(StageRgbaFade* rgba, const RgbaFadeRecord& fade, ValueFadeRecord* value,
                    ScreenShakeRecord* shake);
// The screen zoom toward camera track 0's target: grey at half alpha, the
// factor's curve (0, 0.05, 0), 8 fade frames.
void StageZoomStart(ScreenZoom* z, int32_t delay, int32_t frames);

// A curved flight: a cubic Bezier from the start to the end point whose
// inner control points sit a third and two thirds of the way, pushed out
// sideways by +/- the side offset, flown in 30 steps of 1/30.
struct StageFlight {
  PppInstance instance;
  Vec4 control[4];
  Vec4 start;
  float t;
  float dt;
  int32_t countdown;
};
// Sets the flight up and starts `program` (scale 0.05) on its instance at
// the start point.
void StageFlightStart(StageFlight* f, const Vec4& s, float side, const Vec4& e, int32_t program);
// One step of each flight: the instance moves to the curve point, four
// sparks of handle `sprite` are spawned there, and after the countdown the
// instance is released. Returns 1 once a flight has ended.
int StageFlightsStep(StageFlight* flights, int count, int sprite);

// The foot dust of a task whose data word holds a delay (low half) and a
// run count (high half): after the delay, each run below the count spawns a
// particle of handle `sprite` under each of the caster's bones 17 and 55
// that is at least as low as 2 units above the caster's height; the task
// frees itself when the count runs out.
void StageFootDust(TaskNode* node, int sprite);

// The box region about a point beside the caster: P = base + the offset
// turned about y by facing - 70 degrees; M = identity turned by (0, facing
// - 100 degrees, 0) through the host's angle rotation, its translation row
// P / 10; the host gets M's transpose (its translation x and z negated when
// `negate` is set) with the corners (-4.9, 0, -4.9) and (4.8, 0, 4.8), which
// it may write back into `a` and `b`.
void StageRegionBox(float facing, const Vec4& base, Vec4 offset, uint32_t flags, bool negate, Vec4* a, Vec4* b);

// The camera tracks reset; track 0 applies its matrix: identity turned about
// y by the facing, its translation the point (w 1), so that the camera keys
// are written in that frame.
void StageCameraFrame(float facing, const Vec4& at);
