/*
 * Runs effects whose action is laid out in timed-callback tables, from start-up through the
 * per-frame draw to the helpers that table rows call. The start sequence picks the block memory,
 * prepares the package and binds its program set to the shared EffectPppManager. The two draw
 * routines written out here do nothing until FrameLoaded is set; then they make that manager
 * current, step their tables and report the end. The start has to run first, because the blocks,
 * the manager and the step buffer are all set there.
 */
#include "effects/families/timed_table/timed_table.h"

#include "frame/host_table.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/wrappers.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/standard_frame.h"

constinit void* TimedSounds[kTimedSoundSlots] = {};
constinit int32_t TimedBlockSize = kTimedBlockSize;

namespace {
constinit uint8_t* TimedBlocks = nullptr;  // block 0 of the work area or of the static blocks
}  // namespace

namespace {

constexpr int32_t kTimedSoundFrame = 5;
constexpr uint16_t kRecordActive = 1;

TimedCallbackState* StateOf(TimedCallbackState* const* word) {
  // The word is read again on each draw, so a member can point it at another table between frames.
  return word != nullptr ? *word : &GlobalTimedCallbacks;
}

int StepGlobalFrame() { return TimedCallbackStepGlobal(); }

// Program `program` of the program list started in the record.
void StartProgram(void* record, int32_t program) {
  void* const* programs = PppProgramList(&EffectPppManager);
  // Without a program list the start gets a null program instead of an index into null; `program`
  // must lie within the list, as nothing here checks it.
  PppStart(record, 0x1000, programs != nullptr ? programs[program] : nullptr, 1);
}

}  // namespace

constinit const FrameSignalForm kTimedTableSignalForm = {&StepGlobalFrame, &TimedCallbackFlushGlobal, nullptr, nullptr};

uint8_t* TimedBlock(int32_t k) { return TimedBlocks != nullptr ? TimedBlocks + k * TimedBlockSize : nullptr; }

void TimedTableStartSequence(EffectHandle handle, const TimedStartForm& form) {
  CurrentEffectHandle = handle;
  // Must be set before the TimedBlock calls below, which multiply by it: at 0x80000, block 1
  // begins 0x80000 bytes in and the 0x1000000 area holds 32 blocks.
  TimedBlockSize = form.blockSize;
  if (form.staticBlocks != nullptr) {
    TimedBlocks = form.staticBlocks;
  } else {
    FrameWorkArea = Host::WorkAreaAlloc(kTimedWorkAreaSize, 16);
    TimedBlocks = static_cast<uint8_t*>(FrameWorkArea);
  }
  PppWorkBuffer = TimedBlock(0);
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(TimedBlock(1)));

  void* package = ThisEffect.package;
  Host::ResourcePackagePrepare(package);
  if (form.loadRange != 0) Host::ResourceLoadRange(package, 0, 1000, kFrameResourceGroup);
  if (form.registerRange != 0) Host::ResourceRegisterRange(package, 0, 1000, kFrameResourceGroup);
  // A form asking for 10 sounds gets items 0 to 7; slots past the count keep what they held.
  const int32_t sounds = form.sounds < kTimedSoundSlots ? form.sounds : kTimedSoundSlots;
  for (int32_t k = 0; k < sounds; ++k) TimedSounds[k] = Host::ResourceGetItem(package, 6, k);
  if (form.items != nullptr) form.items();

  TimedManagerBind(package, ThisEffect.pppTable, form.managerSize);
}

void TimedManagerBind(void* package, PppEntry* table, int32_t size) {
  PppManager& m = EffectPppManager;
  m.programSet = Host::ResourceGetItem(package, 8, 0);
  PppTableBind(m.programSet, table, 0);
  Host::PppManagerInit(&m, m.programSet, PppWorkBuffer, size);
  // These words are written after PppManagerInit so that it cannot overwrite them; with a null set
  // they are not written here.
  if (const ProgramSetHead* set = static_cast<const ProgramSetHead*>(m.programSet)) {
    for (int i = 0; i < 3; ++i)
      m.hostWords[kPppManagerModelWord + i] = static_cast<uint32_t>(
          reinterpret_cast<uintptr_t>(Host::HandleResolve(static_cast<int32_t>(set->managerHandles[i]))));
  }
}

int TimedMultiTableDrawWith(const TimedMultiTableForm& form) {
  if (FrameLoaded == 0) return 0;
  TimedDrawHead();
  // Here -1 means nothing asked yet, so no run signal may be -1. Only the last answer is
  // remembered: signals {0, 0, 2} ask the host twice, {0, 2, 0} three times.
  int32_t asked = -1, held = 0;
  for (int32_t k = 0; k < form.count; ++k) {
    if (form.runSignal[k] != asked) {
      asked = form.runSignal[k];
      held = Host::EffectSignalTest(asked);
    }
    if (held != 0) TimedCallbackStep(form.tables[k]);
  }
  // Tested after the steps, so on the ending frame a table whose run signal is still held steps
  // once more before its flush.
  if (Host::EffectSignalTest(form.endSignal) != 0) {
    for (int32_t k = 0; k < form.count; ++k) TimedCallbackFlush(form.tables[k]);
    Host::EffectReportFinished(CurrentEffectHandle);
    return 1;
  }
  FrameDrawCount += 1;
  return 1;
}

void TimedDrawHead() {
  PppMakeCurrent(&EffectPppManager);
  Host::CameraGetProjectionMatrix(ProjectionMatrix);
  Host::CameraGetViewMatrix(ViewMatrix);
  *PppStepState = PppStepBuffer;
}

int TimedTableSelfEndingDrawWith(const TimedSelfEndingForm& form) {
  if (FrameLoaded == 0) return 0;
  if (form.pauseFlag != 0) *HostPauseFlag = Host::SceneIsRunning() == 0 ? 1 : 0;
  TimedDrawHead();
  TimedCallbackState* state = StateOf(form.state);
  if (TimedCallbackStep(state) == 0) {
    if (form.flushAtEnd != 0) TimedCallbackFlush(state);
    Host::EffectReportFinished(CurrentEffectHandle);
    return 1;
  }
  if (form.soundItem != nullptr && state->frame == kTimedSoundFrame)
    Host::SoundPlayAt(*form.soundItem, form.soundAt, 256);
  FrameDrawCount += 1;
  return 1;
}

PppHostInstance* TimedInstanceStartHere(void* record, int32_t program, float scale) {
  PppHostInstance* r = static_cast<PppHostInstance*>(record);
  // The program starts first, so the values written below stand whatever the start leaves in the
  // record.
  StartProgram(r, program);
  r->rotation[0] = r->rotation[1] = r->rotation[2] = 0;
  r->rotation[3] = 1;
  r->scale = Vec4{scale, scale, scale, 1.0f};
  r->levels[3] = kTimedOpaque;
  r->hostState.active = kRecordActive;
  return r;
}

PppHostInstance* TimedInstanceStart(void* record, int32_t program, const Vec4& position, float scale) {
  PppHostInstance* r = TimedInstanceStartHere(record, program, scale);
  r->position = Vec4{position.x, position.y, position.z, 1.0f};
  return r;
}

// Renews only the program: unlike TimedInstanceStart, nothing here writes placement, opacity or
// the active flag.
void TimedInstanceRestart(void* record, int32_t program) {
  TimedRowInstanceRelease(record);
  StartProgram(record, program);
}

// The caller must have filled WorldMatrix for this record first, since the world-view product is
// built from it.
int TimedStepInWorld(void* record) {
  Host::MatMultiply(WorldViewMatrix, ViewMatrix, WorldMatrix);
  Host::MatCopy(CurrentWorldViewMatrix, WorldViewMatrix);
  PppMakeCurrent(&EffectPppManager);
  int32_t r;
  {
    HostLock lock;
    // The host gives 0 while the program runs, which the return turns into 1; the inner braces
    // drop the lock before that.
    r = Host::PppInstanceStep(record, 0x30);
  }
  return r == 0 ? 1 : 0;
}

// The constant 1 keeps the row live, so it needs a table that is ended by a flush.
int TimedInstanceStepLooping(void* record, int32_t program) {
  if (TimedRowInstanceStep(record) == 0) TimedInstanceRestart(record, program);
  return 1;
}

bool TimedInstanceHeld(const void* record) {
  return static_cast<const PppHostInstance*>(record)->hostState.active == kRecordActive;
}

int TimedRowInstanceReleaseStarted(void* record) {
  PppHostInstance* r = static_cast<PppHostInstance*>(record);
  if (r->hostState.active != kRecordActive) return 1;
  // Cleared before the release, so a second call, such as a flush after the row's own end, returns
  // 1 without releasing again.
  r->hostState.active = 0;
  return TimedRowInstanceRelease(record);
}

// The mask leaves 0 to 32767, so dividing by 32767 reaches both 0 and 1.
float TimedRandomUnit() { return static_cast<float>((Host::RandomInt() & 0x7fff) / 32767.0); }
// With a = 10, u = 0.75 gives 5 and u = 0 gives -10.
float TimedSpread(float a) { return (TimedRandomUnit() - 0.5f) * 2.0f * a; }
float TimedRandomAngle() { return Host::MathDegToRad(TimedRandomUnit() * 360.0f); }

int RowReturnOne(void*) { return 1; }
int RowReturnZero(void*) { return 0; }

Mat4 TimedDiagonal(float x, float y, float z) {
  Mat4 m = {};
  m.m[0] = x;
  m.m[5] = y;
  m.m[10] = z;
  m.m[15] = 1.0f;
  return m;
}
