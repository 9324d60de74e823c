// Effect 0669: a head program and a trail of red and plain sparks fly along
// one curve, wait at its end, fly along a second curve into a point where an
// impact program starts. Host-signalled: signal 0 runs the table, signal 1
// flushes it and ends the effect.
#include "effects/families/timed_table/sprite_pool.h"
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageCounts({{4, 2}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
                             ppp::pppDrawShape),
                2, nullptr);

constexpr int32_t kBlockSize = 0x100000;
constexpr int32_t kPoolRecords = 500;
// 0x100000 / 500 leaves at most 2097 bytes a record; raising kPoolRecords or growing
// SpriteParticle has to stay within the block.
static_assert(kPoolRecords * sizeof(SpriteParticle) <= kBlockSize);
constexpr int32_t kImpactProgram = 0;
constexpr int32_t kHeadProgram = 1;
constexpr float kHeadScale = 0.127597f;
constexpr float kImpactStepScale = 0.75f;
// Slightly under 1/75, so 75 additions reach 0.999975 and a 76th step still runs. The curve takes
// 76 steps and its last position is practically the end point.
constexpr float kCurveAStep = 0.013333f;  // 1/75
// Slightly over 1/60, so the 60th addition gives 1.00002 and ends the curve. The last position is
// at t = 0.98335, just short of the end point.
constexpr float kCurveBStep = 0.016667f;  // 1/60
constexpr int32_t kCurvePoints = 3;

constinit const Vec4 CurveAPoints[kCurvePoints] = {
    {57.0f, -40.0f, 19.0f, 1.0f}, {-66.0f, -142.0f, 0.0f, 1.0f}, {-280.6999f, -779.2997f, -6.0f, 1.0f}};
// The last point is repeated as the impact's position in ImpactStart; change the two together. The
// first point is far from curve A's end, so the emitter jumps when row 1 begins.
constinit const Vec4 CurveBPoints[kCurvePoints] = {
    {-62.69992f, -249.2997f, -478.0f, 1.0f}, {-35.0f, -220.0f, -139.0f, 1.0f}, {-11.0f, -80.0f, -7.0f, 1.0f}};

constinit Mat4 CurveAMatrix = {}, CurveBMatrix = {};
constinit float CurveAT = 0.0f, CurveBT = 0.0f;
// Written by the curve rows and read by the head and the sparks. It keeps its last value between
// the curves, which is what makes the head wait at curve A's end.
constinit Vec4 EmitterPosition = {};
constinit float EmissionA = 2.0f, EmissionB = 1.0f;
constinit void* ItemA = nullptr;
constinit void* ItemB = nullptr;
constinit SpritePool Pool = {};
constinit PppHostInstance HeadRecord = {}, ImpactRecord = {};

// --- rows 0 and 1: the emitter follows the curves ---

int CurveStep(const Vec4* points, Mat4* matrix, float* t, float step) {
  // The position is taken before t advances, so the first step lands on t = 0.
  Host::MatrixTableApply(&EmitterPosition, *t, points, matrix, kCurvePoints);
  *t += step;
  return *t <= 1.0f ? 1 : 0;
}

int CurveAStart(void*) {
  // The step passes this matrix to MatrixTableApply, so it must be filled before the first step;
  // resetting t lets the curve run again from its start.
  Host::MatrixTableSetup(&CurveAMatrix, CurveAPoints, kCurvePoints);
  CurveAT = 0.0f;
  return 1;
}
int CurveAStep(void*) { return CurveStep(CurveAPoints, &CurveAMatrix, &CurveAT, kCurveAStep); }

int CurveBStart(void*) {
  Host::MatrixTableSetup(&CurveBMatrix, CurveBPoints, kCurvePoints);
  CurveBT = 0.0f;
  return 1;
}
int CurveBStep(void*) { return CurveStep(CurveBPoints, &CurveBMatrix, &CurveBT, kCurveBStep); }

// --- row 2: the head rides on the emitter ---

int HeadStart(void* record) {
  // The origin is a placeholder: HeadStep writes the emitter's position before it steps the
  // instance.
  TimedInstanceStart(record, kHeadProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, kHeadScale);
  return 1;
}

int HeadStep(void* record) {
  PppHostInstance* r = static_cast<PppHostInstance*>(record);
  r->scale = Vec4{kHeadScale, kHeadScale, kHeadScale, 1.0f};
  r->position = EmitterPosition;
  return TimedInstanceStepLooping(record, kHeadProgram);
}

// --- row 3: the spark trail ---

void SparkA() {
  SpriteParticle* p = SpriteEmitScattered(&Pool, ItemA, EmitterPosition, 10.0f, 0.5f);
  // Without a particle the spark is dropped and the trail is just thinner for that frame.
  if (p == nullptr) return;
  p->life = p->lifeTotal = 32;
  p->flags = kSpriteFadeLife;
  p->sprite.color[0] = 255, p->sprite.color[1] = 32, p->sprite.color[2] = 32;
  // With a random value from 0 to 1 the scale runs from 0.1512 to 0.1680, a spread of a tenth of
  // the largest size.
  p->sprite.scale = 0.1511964f + TimedRandomUnit() * 0.0167996f;
}

void SparkB() {
  SpriteParticle* p = SpriteEmitScattered(&Pool, ItemB, EmitterPosition, 10.0f, 0.5f);
  if (p == nullptr) return;
  p->life = p->lifeTotal = 32;
  p->flags = kSpriteFadeLife;
  // Same spread on a smaller spark, 0.1323 to 0.1470. The colour is left as the emitter set it,
  // unlike in SparkA.
  p->sprite.scale = 0.1322982f + TimedRandomUnit() * 0.0146998f;
}

// Clamps to 1 to 50 and then drops the fraction: 2.9 gives 2, and 0 still gives 1.
int32_t EmissionCount(float n) {
  if (n < 1.0f) n = 1.0f;
  if (n > 50.0f) n = 50.0f;
  return static_cast<int32_t>(n);
}

int EmitterStart(void*) {
  ItemA = Host::ResourceGetItem(ThisEffect.package, 4, 0);
  ItemB = Host::ResourceGetItem(ThisEffect.package, 4, 1);
  SpriteDrawRecordPrepare(0x80808080u);
  SpritePoolInit(&Pool, reinterpret_cast<SpriteParticle*>(TimedBlock(3)), kPoolRecords);
  return 1;
}

// Two red and one plain spark are added per step, before the pool is stepped and drawn, so new
// ones take part in the same frame. The constant 1 never reports the row as done, so the trail
// goes on until the table is flushed.
int EmitterStep(void*) {
  const int32_t a = EmissionCount(EmissionA), b = EmissionCount(EmissionB);
  for (int32_t i = 0; i < a; ++i) SparkA();
  for (int32_t i = 0; i < b; ++i) SparkB();
  SpritePoolStep(&Pool);
  // The draw returns the new scratch position; storing it keeps later sprite draws from reusing
  // the same space.
  SpriteScratch = SpritePoolDraw(&Pool, SpriteScratch);
  Host::DrawFlush(0, 0);
  return 1;
}

// The sparks still alive when the table is flushed give their cached
// sprites back.
int EmitterEnd(void*) {
  SpritePoolRelease(&Pool);
  return 1;
}

// --- row 4: the impact at curve B's end ---

int ImpactStart(void* record) {
  TimedInstanceStart(record, kImpactProgram, Vec4{-11.0f, -80.0f, -7.0f, 1.0f}, kHeadScale);
  return 1;
}

int ImpactStep(void* record) {
  // Replaces the kHeadScale given at the start before the instance is stepped.
  static_cast<PppHostInstance*>(record)->scale = Vec4{kImpactStepScale, kImpactStepScale, kImpactStepScale, 1.0f};
  return TimedRowInstanceStep(record);
}

// The start frames depend on the curve steps. Curve A's 76 steps from 60 end near 136, which
// leaves a wait until 154; curve B's 60 steps from 154 end at 214, when the impact starts. Keep
// the curve rows ahead of the head and the emitter, which read the position they write.
constexpr TimedCallbackRow kRows[] = {
    {60, kTimedUntilDone, &CurveAStart, &CurveAStep, &RowReturnOne, nullptr},
    {154, kTimedUntilDone, &CurveBStart, &CurveBStep, &RowReturnOne, nullptr},
    {60, kTimedUntilDone, &HeadStart, &HeadStep, &TimedRowInstanceReleaseStarted, &HeadRecord},
    {60, kTimedUntilDone, &EmitterStart, &EmitterStep, &EmitterEnd, nullptr},
    {214, kTimedUntilDone, &ImpactStart, &ImpactStep, &TimedRowInstanceReleaseStarted, &ImpactRecord},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{.blockSize = kBlockSize, .managerSize = kBlockSize});
  TimedCallbackSetup(&GlobalTimedCallbacks, kRows, sizeof kRows / sizeof kRows[0]);
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &WorkAreaFreeEnd, &FrameStartupWait,
                           &TimedTableSignalDrawSprites);
