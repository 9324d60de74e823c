// Routines the scripted staging effects share: the per-frame routine that
// keeps an instance on a caster bone and the one that turns an instance to
// face the camera, the walk and cached block draw of the meshes of the loaded
// model's parts, the particle emit, the strike's flash, the zoom, the steps
// of a model carried, thrown and broken into its parts with the shatter
// flash, the curved flights, the foot dust and the box region.
#pragma once

#include <stdint.h>

#include "frame/fmath.h"
#include "fxlib/fades.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_records.h"
#include "fxlib/screen_zoom.h"
#include "fxlib/task_pool.h"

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

// A particle with the emitters' common animation fields (running, frame
// index 0xFFFF, timer 0x200, drag 1.0, no delay) and the model of entry
// `handle` of the manager's handle list; null when the pool has no free
// record.
ParticleRecord* StageEmit(int handle);
void StageSetVec3(float out[3], float x, float y, float z);

// The flash of a strike: the full-screen fade, the value fade from 100 to 0
// (3 frames of delay, 100 frames) and the 48-frame random shake (4, 2, 0).
void StageStrikeFlash(RgbaFadeTaskRecord* rgba, const RgbaFadeRecord& fade, ValueFadeRecord* value,
                      ScreenShakeRecord* shake);
// The screen zoom toward camera track 0's target: grey at half alpha, the
// factor's curve (0, 0.05, 0), 8 fade frames.
void StageZoomStart(ScreenZoom* z, int32_t delay, int32_t frames);

// One part of a model that is carried, thrown and broken apart: its centre
// in the model, its turn and the spin added to it, and its flight once apart.
struct StageModelPart {
  Vec4 centre;
  Vec4 angles;  // x, y, z
  Vec4 spin;    // per frame
  Vec4 offset;
  Vec4 velocity;
  Vec4 acceleration;
};
static_assert(sizeof(StageModelPart) == 96);

// A matrix turned about its own x axis: m = m x (identity turned about x).
void StageMatTurnX(Mat4* m, float angle);
// One frame of a model carried at the caster's hand: the position is the
// caster's bone 17 raised by 3 (w 1); the matrix is the identity turned about
// z, x and y by angles[2], [0] and [1], then, with its m[14] at -100, about
// its own x by the spin, which first grows by `step` (wrapped once), and
// m[14] set to 0; the position then moves by (0, 0, -40, 1) turned by it.
void StageModelCarry(Vec4* position, Mat4* matrix, const float* angles, float* spin, float step);
// The model matrix scaled to a part's size: a copy of `model` with its 3x3
// part times `scale` and its translation row `position`.
void StageModelScaled(Mat4* out, const Mat4& model, float scale, const Vec4& position);
// One frame of the dust of a model's parts, a task whose data word holds a
// tick (low half) and an age (high half): `emit` runs on every 16th tick
// while the age is below 90 and on every 2nd after; the task frees itself
// once its age passes 95.
void StagePartDustStep(TaskNode* node, void (*emit)());
// One frame of the thrown model: the velocity grows by the acceleration, the
// position by the velocity, the matrix turns about its own x by `turn` and
// the countdown runs down; true on the frame it reaches 0.
bool StageModelThrowStep(Vec4* velocity, const Vec4& acceleration, Vec4* position, Mat4* matrix, float turn,
                         int32_t* countdown);
// One frame of the parts flying apart: the velocity grows by the
// acceleration, the offset by the velocity, the angles by the spin (each
// wrapped once).
void StagePartsFly(StageModelPart* parts, int count);
// The flash of a broken model: a white flash in and out (10 frames after 29
// with a hold of 4, then 60 frames after 43), every target's hit reaction 6
// and the zoom of 40 frames.
void StageShatterFlash(RgbaFadeTaskRecord (&flashes)[2], ScreenZoom* zoom);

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
