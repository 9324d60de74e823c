// Effect 0371: five rings at fixed points, one after the other; sparks fall
// from three fixed host actors for 100 frames each, fading in over three
// frames and out over 28; a flash at the end. Host-signalled: signal 0 runs
// the table, signal 1 flushes it and ends the effect.
#include "effects/families/timed_table/sprite_pool.h"
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageCounts({{4, 1}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
                             ppp::pppDrawShape),
                3, nullptr);

constexpr int32_t kPoolRecords = 1000;
static_assert(kPoolRecords * sizeof(SpriteParticle) <= kTimedBlockSize);
constexpr int32_t kRingProgram = 0;
constexpr int32_t kFlashProgram = 2;
constexpr int32_t kEmitterBone = 57;
constexpr int32_t kSparksPerFrame = 5;
constexpr int32_t kSparkLife = 32;
constexpr float kGravity = 0.025f;

struct RingPlace {
  Vec4 at;
  float scale;
};
constexpr RingPlace kRingsA[3] = {{{-3.637575f, -120.7241f, -26.22021f, 1.0f}, 0.075f},
                                  {{-59.21317f, -120.624f, -33.75653f, 1.0f}, 0.075f},
                                  {{-34.6952f, -121.4323f, -33.90108f, 1.0f}, 0.049f}};
// No row uses ring B's record 1.
constexpr RingPlace kRingsB[3] = {{{-102.2133f, -120.4409f, -0.441483f, 1.0f}, 0.075f},
                                  {{27.78674f, -120.4409f, -128.4415f, 1.0f}, 0.075f},
                                  {{-30.32163f, -120.8448f, 61.54008f, 1.0f}, 0.097999f}};

constinit void* Emitters[3] = {};  // ActorLookup(20), (21), (22)
constinit void* Actor0 = nullptr;  // ActorLookup(0)
constinit void* Item = nullptr;
constinit SpritePool Pool = {};
constinit PppHostInstance RingRecordsA[3] = {}, RingRecordsB[3] = {}, FlashRecord = {};
constinit int32_t EmitterIndex[3] = {0, 1, 2};  // data words of the emitter rows

// --- rings and the flash ---

int RingStart(void* record, PppHostInstance* records, const RingPlace* places) {
  const RingPlace& p = places[static_cast<PppHostInstance*>(record) - records];
  TimedInstanceStart(record, kRingProgram, p.at, p.scale);
  return 1;
}
int RingAStart(void* record) { return RingStart(record, RingRecordsA, kRingsA); }
int RingBStart(void* record) { return RingStart(record, RingRecordsB, kRingsB); }

int FlashStart(void* record) {
  TimedInstanceStart(record, kFlashProgram, Vec4{-25.63757f, -121.3241f, -29.22021f, 1.0f}, 0.043f);
  return 1;
}

// --- the sparks ---

int Emitter(void* data) {
  Vec4 base = {};
  Host::ActorGetBonePosition(Emitters[*static_cast<const int32_t*>(data)], kEmitterBone, nullptr, &base);
  for (int32_t i = 0; i < kSparksPerFrame; ++i) {
    SpriteParticle* p = SpriteEmitScattered(&Pool, Item, base, 7.0f, 0.5f);
    if (p == nullptr) continue;
    p->life = kSparkLife;
    p->sprite.scale = TimedRandomUnit() * 0.015f;
  }
  return 1;
}

int PoolStart(void*) {
  Item = Host::ResourceGetItem(ThisEffect.package, 4, 0);
  SpritePoolInit(&Pool, reinterpret_cast<SpriteParticle*>(TimedBlock(3)), kPoolRecords);
  Pool.gravityOn = 1;
  Pool.gravity = kGravity;
  return 1;
}

// Half the brightness of the life envelope: 0 at emission, full over the
// next three frames, then down to 0 over 28.
float Envelope(int32_t life) {
  if (life >= kSparkLife - 3) return static_cast<float>(kSparkLife - life) / 3.0f;
  return static_cast<float>(life - 1) / 28.0f;
}

int PoolStep(void*) {
  for (int32_t i = 0; i < Pool.count; ++i) {
    SpriteParticle& p = Pool.records[i];
    if (p.active != 0) p.sprite.alpha = 0.5f * Envelope(p.life);
  }
  SpritePoolStep(&Pool);
  SpriteScratch = SpritePoolDraw(&Pool, SpriteScratch);
  return 1;
}

// The sparks still alive when the table is flushed give their cached
// sprites back.
int PoolEnd(void*) {
  SpritePoolRelease(&Pool);
  return 1;
}

constinit const TimedCallbackRow kRows[] = {
    {9, kTimedUntilDone, &RingAStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &RingRecordsA[0]},
    {50, kTimedUntilDone, &RingAStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &RingRecordsA[1]},
    {90, kTimedUntilDone, &RingAStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &RingRecordsA[2]},
    {50, kTimedUntilDone, &RingBStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &RingRecordsB[0]},
    {140, kTimedUntilDone, &RingBStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &RingRecordsB[2]},
    {9, 100, nullptr, &Emitter, nullptr, &EmitterIndex[0]},
    {50, 100, nullptr, &Emitter, nullptr, &EmitterIndex[1]},
    {90, 100, nullptr, &Emitter, nullptr, &EmitterIndex[2]},
    {0, kTimedUntilDone, &PoolStart, &PoolStep, &PoolEnd, nullptr},
    {227, kTimedUntilDone, &FlashStart, &TimedRowInstanceStep, &TimedRowInstanceReleaseStarted, &FlashRecord},
};

void TableInit() { TimedCallbackSetup(&GlobalTimedCallbacks, kRows, sizeof kRows / sizeof kRows[0]); }

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{});
  TableInit();
  for (int k = 0; k < 3; ++k) Emitters[k] = Host::ActorLookup(20 + k);
  Actor0 = Host::ActorLookup(0);
  SpriteDrawRecordPrepare(0);
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &WorkAreaFreeEnd, &FrameStartupWait,
                           &TimedTableSignalDrawSprites);
