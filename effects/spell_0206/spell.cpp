// Effect 0206: blue and plain sparks spray from random bones of a fixed host
// actor under four particle programs started at fixed points one after the
// other; the spray stops at table frame 360 and its row ends once the last
// spark has died. Host-signalled: signal 0 runs the table, signal 1 flushes
// it and ends the effect.
#include "effects/families/timed_table/sprite_pool.h"
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageCounts({{4, 2}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
                             ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawShape),
                4, nullptr);

constexpr int32_t kPoolRecords = 500;
static_assert(kPoolRecords * sizeof(SpriteParticle) <= kTimedBlockSize);
constexpr int32_t kLastSprayFrame = 359;
constexpr int32_t kSparkAEvery = 5;

constinit void* Actor = nullptr;
constinit void* ItemA = nullptr;
constinit void* ItemB = nullptr;
constinit SpritePool Pool = {};
constinit PppHostInstance FlareRecord = {}, GlowRecord = {};
constinit PppHostInstance PairRecords[2] = {};

// --- rows 0 to 3: the programs ---

int FlareStart(void* record) {
  TimedInstanceStart(record, 1, Vec4{-33.0f, -18.0f, 21.0f, 1.0f}, 0.155596f);
  return 1;
}

int GlowStart(void* record) {
  TimedInstanceStart(record, 0, Vec4{-32.0f, -22.0f, 23.0f, 1.0f}, 0.329594f)->rotation[0] = -5632;
  return 1;
}

int PairStart(void* record) {
  if (record == &PairRecords[0]) {
    TimedInstanceStart(record, 2, Vec4{-13.49999f, -0.4f, -54.3f, 1.0f}, 0.110596f);
  } else {
    TimedInstanceStart(record, 3, Vec4{-8.699986f, -0.6f, -74.09994f, 1.0f}, 0.177596f)->rotation[1] = -38400;
  }
  return 1;
}

// --- row 4: the spray ---

void SparkA(const Vec4& at) {
  SpriteParticle* p = SpriteEmitScattered(&Pool, ItemA, at, 1.0f, 0.09f);
  if (p == nullptr) return;
  p->life = p->lifeTotal = 26;
  p->flags = kSpriteFadeLife;
  p->sprite.scale = 0.1133982f + TimedRandomUnit() * 0.0125998f;
  TimedRandomUnit();  // drawn and not used
  p->sprite.color[0] = 75, p->sprite.color[1] = 129, p->sprite.color[2] = 207;
}

void SparkB(const Vec4& at) {
  SpriteParticle* p = SpriteEmitScattered(&Pool, ItemB, at, 1.0f, 0.025f);
  if (p == nullptr) return;
  p->life = p->lifeTotal = 51;
  p->flags = kSpriteFadeLife;
  p->sprite.scale = 0.00792f + TimedRandomUnit() * 0.00088f;
}

int EmitterStart(void*) {
  ItemB = Host::ResourceGetItem(ThisEffect.package, 4, 1);
  ItemA = Host::ResourceGetItem(ThisEffect.package, 4, 0);
  SpriteDrawRecordPrepare(0x80808080u);
  SpritePoolInit(&Pool, reinterpret_cast<SpriteParticle*>(TimedBlock(3)), kPoolRecords);
  return 1;
}

bool AnyActive() {
  for (int32_t i = 0; i < Pool.count; ++i)
    if (Pool.records[i].active != 0) return true;
  return false;
}

// A random bone from 1 to 151 each frame (a draw at either end of the range
// falls on the nearest); the spray until table frame 359, the row until the
// last spark has died.
int EmitterStep(void*) {
  const int32_t r = static_cast<int32_t>(Host::RandomFloatUpTo(152.0f));
  const int32_t bone = r == 0 ? 1 : (r == 152 ? 151 : r);
  Vec4 at = {};
  Host::ActorGetBonePosition(Actor, bone, nullptr, &at);
  const int32_t frame = GlobalTimedCallbacks.frame;
  if (frame <= kLastSprayFrame) {
    SparkB(at);
    SparkB(at);
    if (frame % kSparkAEvery == 0) SparkA(at);
  }
  SpritePoolStep(&Pool);
  SpriteScratch = SpritePoolDraw(&Pool, SpriteScratch);
  Host::DrawFlush(0, 0);
  return AnyActive() ? 1 : 0;
}

// The sparks still alive when the table is flushed give their cached
// sprites back.
int EmitterEnd(void*) {
  SpritePoolRelease(&Pool);
  return 1;
}

constexpr TimedCallbackRow kRows[] = {
    {70, kTimedUntilDone, &FlareStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &FlareRecord},
    {123, kTimedUntilDone, &GlowStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &GlowRecord},
    {190, kTimedUntilDone, &PairStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &PairRecords[0]},
    {260, kTimedUntilDone, &PairStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &PairRecords[1]},
    {120, kTimedUntilDone, &EmitterStart, &EmitterStep, &EmitterEnd, &Pool},
};

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{});
  Actor = Host::ActorLookup(21);
  TimedCallbackSetup(&GlobalTimedCallbacks, kRows, sizeof kRows / sizeof kRows[0]);
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &WorkAreaFreeEnd, &FrameStartupWait,
                           &TimedTableSignalDrawSprites);
