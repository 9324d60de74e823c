// Effect 0641: a panel of nine lamps in a 3 x 3 grid held in front of the
// camera, each lit and darkened by a host signal of its own; a lamp that
// goes dark fades out over 8 frames and throws a flash. A spark cloud rises
// from a fixed host actor meanwhile. The panel is drawn by a render pass the
// effect registers with the host (table A, while the host holds signal 9);
// the sparks run in the draw routine (table B, while it holds signal 11).
// Signal 12 or 13 ends the effect.
#include "effects/families/timed_table/sprite_pool.h"
#include "effects/families/timed_table/timed_table.h"
#include "frame/host_table.h"

namespace {

TIMED_RESOURCES(Resources, PackageCounts({{4, 1}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppScale, ppp::pppColor,
                             ppp::pppDrawShape),
                2, nullptr);

constexpr int32_t kSlots = 9;
constexpr int32_t kPoolRecords = 100;
static_assert(kPoolRecords * sizeof(SpriteParticle) <= kTimedBlockSize);
constexpr int32_t kFlashProgram = 0;
constexpr int32_t kLampProgram = 1;
constexpr float kPanelDistance = 20.0f;
constexpr float kLampHeight = 0.05f;
constexpr float kFlashScale = 0.024f;
constexpr float kFadeStep = 0.125f;
constexpr int32_t kFlashFrames = 24;
constexpr int32_t kFlashRestartAt = 23;
constexpr int32_t kPassSignal = 9, kDarkenSignal = 10, kSparkSignal = 11, kEndSignal = 12, kEndPanelSignal = 13;
constexpr int32_t kNoPass = -1;

constinit Vec4 SlotPlaces[kSlots] = {
    {-8.1f, -3.8f, 0.0f, 0.0f}, {-0.1f, -4.89f, 0.0f, 0.0f}, {8.0f, -2.8f, 0.0f, 0.0f},
    {-7.9f, 0.5f, 0.0f, 0.0f},  {-0.1f, 0.9f, 0.0f, 0.0f},   {8.1f, 1.3f, 0.0f, 0.0f},
    {-7.7f, 4.4f, 0.0f, 0.0f},  {-0.1f, 5.49f, 0.0f, 0.0f},  {7.1f, 5.19f, 0.0f, 0.0f}};
constexpr float kLampWidths[kSlots] = {0.069f, 0.094f, 0.0924f, 0.059f, 0.062f, 0.061f, 0.069f, 0.097f, 0.077f};

struct Slot {
  int32_t current, previous, lit;
  float level, fading;
  int32_t flash, countdown;
};
constinit Slot Slots[kSlots] = {};
constinit PppHostInstance LampRecords[kSlots] = {}, FlashRecords[kSlots] = {};
constinit TimedCallbackState TableA = {}, TableB = {};
constinit int32_t PassHandle = kNoPass;
constinit void* Actor = nullptr;
constinit void* Item = nullptr;
constinit SpritePool Pool = {};

bool Signal(int32_t k) { return Host::EffectSignalTest(k) != 0; }

// --- the slot states ---

void SlotsClear() {
  for (Slot& s : Slots) {
    s.previous = s.current;
    s.current = 0;
  }
}

void SlotsUpdate(bool flashes) {
  for (Slot& s : Slots) {
    if (s.current == 1 && s.lit == 0) {
      s.lit = 1;
      s.level = 1.0f;
    } else if (s.current == 0 && s.previous == 1) {
      s.fading = 1.0f;
      if (flashes) {
        s.flash = 1;
        s.countdown = kFlashFrames;
      }
    }
    if (s.fading == 1.0f) {
      s.level -= kFadeStep;
      if (s.level < 0.0f) s.level = 0.0f;
      if (s.level > 1.0f) s.level = 1.0f;
      if (s.level == 0.0f) {
        s.lit = 0;
        s.fading = 0.0f;
      }
    }
    if (s.flash != 0) {
      s.countdown -= 1;
      if (s.countdown == 0) s.flash = 0;
    }
  }
}

// --- table A: the lamps and their flashes, camera-facing in front of the camera ---

// The record stepped on the camera-facing matrix of slot k, scaled by (sx, sy, sz).
int StepFacing(PppHostInstance* record, int32_t k, float sx, float sy, float sz) {
  record->scale = Vec4{sx, sy, sz, 1.0f};
  Mat4 view = {}, m = {};
  Host::CameraGetViewMatrix(&view);
  Host::MatTranspose(&m, &view);
  SlotPlaces[k].z = kPanelDistance;
  Vec4 at = {};
  Host::VecTransform(&at, &m, &SlotPlaces[k]);
  m.m[12] += at.x, m.m[13] += at.y, m.m[14] += at.z;
  const Mat4 s = TimedDiagonal(sx, sy, sz);
  Host::MatMultiply(&m, &m, &s);
  Host::MatCopy(WorldMatrix, &m);
  return TimedStepInWorld(record);
}

// The table runs a row's start on every frame its counter stands on the
// start frame (the scene paused): a record already holding an instance keeps it.
int StartAll(void* records, int32_t program) {
  for (int32_t k = 0; k < kSlots; ++k) {
    PppHostInstance* r = static_cast<PppHostInstance*>(records) + k;
    if (TimedInstanceHeld(r)) continue;
    TimedInstanceStart(r, program, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f);
  }
  return 1;
}
int LampStart(void* records) { return StartAll(records, kLampProgram); }
int FlashStart(void* records) { return StartAll(records, kFlashProgram); }

int LampStep(void*) {
  for (int32_t k = 0; k < kSlots; ++k) {
    if (Slots[k].lit == 0) continue;
    TimedAlpha(&LampRecords[k]) = static_cast<int16_t>(Slots[k].level * 4096.0f);
    StepFacing(&LampRecords[k], k, kLampWidths[k], kLampHeight, kLampHeight);
  }
  return 1;
}

// A flash starts its program again on its first frame: the instance the row
// started (or the last flash left) is released first.
void FlashRestart(int32_t k) {
  TimedRowInstanceReleaseStarted(&FlashRecords[k]);
  TimedInstanceStart(&FlashRecords[k], kFlashProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f);
}

int FlashStep(void*) {
  for (int32_t k = 0; k < kSlots; ++k) {
    if (Slots[k].flash == 0) continue;
    if (Slots[k].countdown == kFlashRestartAt) FlashRestart(k);
    StepFacing(&FlashRecords[k], k, kFlashScale, kFlashScale, kFlashScale);
  }
  return 1;
}

// Releases the records of the row that hold an instance.
int SlotsRelease(void* records) {
  for (int32_t k = 0; k < kSlots; ++k) TimedRowInstanceReleaseStarted(static_cast<PppHostInstance*>(records) + k);
  return 1;
}

constinit const TimedCallbackRow kRowsA[] = {
    {0, kTimedUntilDone, &LampStart, &LampStep, &SlotsRelease, LampRecords},
    {0, kTimedUntilDone, &FlashStart, &FlashStep, &SlotsRelease, FlashRecords},
};

// The host's render pass: nothing without signal 9; otherwise the slots
// follow signals 0 to 8 (signal 10 darkens them all without flashes) and
// table A takes a step.
int PanelPass() {
  if (!Signal(kPassSignal)) return 0;
  Host::ViewReset(0);
  if (Signal(kDarkenSignal)) {
    SlotsClear();
    SlotsUpdate(false);
  } else {
    for (int32_t k = 0; k < kSlots; ++k) {
      Slots[k].previous = Slots[k].current;
      Slots[k].current = Signal(k) ? 1 : 0;
    }
    SlotsUpdate(true);
  }
  return TimedCallbackStep(&TableA);
}

// --- table B: the sparks ---

void Spark(const Vec4& base) {
  SpriteParticle* p = SpriteEmitScattered(&Pool, Item, base, 1.0f, 1.0f);
  if (p == nullptr) return;
  p->life = p->lifeTotal = 16;
  p->flags = kSpriteColorLife | kSpriteScaleLife;
  p->sprite.scale = TimedRandomUnit() * 0.0625f;
  const int32_t from[4] = {98, 116, 186, 16}, to[4] = {43, 42, 107, 0};
  for (int i = 0; i < 4; ++i) p->startColor[i] = from[i], p->endColor[i] = to[i];
  const float v = TimedRandomUnit() * 0.0625f;
  p->startScale = v;
  p->endScale = 4.0f * v;
}

int SparkStart(void*) {
  Actor = Host::ActorLookup(20);
  Item = Host::ResourceGetItem(ThisEffect.package, 4, 0);
  SpriteDrawRecordPrepare(0x80808080u);
  SpritePoolInit(&Pool, reinterpret_cast<SpriteParticle*>(TimedBlock(3)), kPoolRecords);
  return 1;
}

int SparkStep(void*) {
  Vec4 base = {};
  Host::ActorGetBonePosition(Actor, 0, nullptr, &base);
  Spark(base);
  Spark(base);
  SpritePoolStep(&Pool);
  SpriteScratch = SpritePoolDraw(&Pool, SpriteScratch);
  Host::DrawFlush(0, 0);
  return 1;
}

// The sparks still alive when the row ends give their cached sprites back.
int SparkEnd(void*) {
  SpritePoolRelease(&Pool);
  return 1;
}

constinit const TimedCallbackRow kRowsB[] = {
    {0, kTimedUntilDone, &SparkStart, &SparkStep, &SparkEnd, nullptr},
};

// --- frame ---

// The pass is removed once; the handle then reads -1.
void RemovePass() {
  if (PassHandle == kNoPass) return;
  Host::RenderPassRemove(PassHandle);
  Host::RenderPassEnable(0);
  PassHandle = kNoPass;
}

int Start(EffectHandle handle) {
  TimedTableStartSequence(handle, TimedStartForm{});
  for (Slot& s : Slots) s = Slot{};
  TimedCallbackSetup(&TableA, kRowsA, 2);
  TimedCallbackSetup(&TableB, kRowsB, 1);
  PassHandle = static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::RenderPassAdd(&PanelPass, 0, 0, 0)));
  Host::RenderPassEnable(1);
  return 1;
}

// Signal 13 ends the panel only (table B's row stays live); signal 12 ends
// both tables.
int Draw() {
  if (FrameLoaded == 0) return 0;
  TimedDrawHead();
  SpriteScratch = TimedBlock(2);
  if (Signal(kEndPanelSignal)) {
    TimedCallbackFlush(&TableA);
    RemovePass();
    Host::EffectReportFinished(CurrentEffectHandle);
    return 1;
  }
  if (Signal(kSparkSignal)) TimedCallbackStep(&TableB);
  if (Signal(kEndSignal)) {
    TimedCallbackFlush(&TableA);
    TimedCallbackFlush(&TableB);
    RemovePass();
    Host::EffectReportFinished(CurrentEffectHandle);
    return 1;
  }
  FrameDrawCount += 1;
  return 1;
}

// Gives back what is still held: the rows still live (the sparks after
// signal 13), the pass, the work area.
int End() {
  TimedCallbackFlush(&TableA);
  TimedCallbackFlush(&TableB);
  RemovePass();
  Host::WorkAreaFree(FrameWorkArea);
  return 1;
}

}  // namespace

TIMED_TABLE_EFFECT_NO_INFO(Resources, OverlayGroup::G5, &Start, &End, &FrameStartupWait, &Draw);
