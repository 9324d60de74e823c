// The timed-table effects: effects whose choreography is one or more
// timed-callback tables in their data, stepped once per drawn frame by the
// draw routine. A member owns its start routine and its row routines; its
// calculation routine is a start-up wait of the frame-driven frame, its end
// routine gives back what the start took.
//
// A table runs in one of two forms:
// - self-ending: the table is stepped every loaded frame and the effect
//   reports its end once no row is live (every row must end by itself);
// - host-signalled: the table is stepped while the host holds the run signal
//   (0) and flushed, with the end report, once it holds the end signal (1);
//   rows may run forever and end only by the flush.
//
// The work area is 16 MB cut into blocks: block 0 is the manager's work
// buffer, block 1 the step record published as PppStepState every frame.
// Members on static blocks cut the same blocks from their own data and take
// no work area.
#pragma once

#include <stdint.h>

#include "effects/families/timed_table/timed_resources.h"
#include "frame/frame.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/types.h"
#include "fxlib/effect.h"
#include "fxlib/frame_driven.h"
#include "fxlib/ppp_records.h"
#include "fxlib/timed_table.h"

constexpr int32_t kTimedWorkAreaSize = 0x1000000;
constexpr int32_t kTimedBlockSize = 0x80000;
constexpr int32_t kTimedManagerSize = 0x80000;
constexpr int32_t kTimedSoundSlots = 8;

// What the start sequence does for a member.
struct TimedStartForm {
  int32_t blockSize = kTimedBlockSize;      // the work area's block size
  int32_t managerSize = kTimedManagerSize;  // the manager's work buffer (block 0)
  int32_t loadRange = 1;                    // ResourceLoadRange of the package
  int32_t registerRange = 0;                // ResourceRegisterRange after the load range
  int32_t sounds = 0;                       // sound items 0 to sounds - 1 fetched into TimedSounds
  void (*items)() = nullptr;                // further ResourceGetItem calls, after the sounds
  uint8_t* staticBlocks = nullptr;          // blocks in the member's data: no work area is taken
};

// The static blocks of the members that take no work area: blocks 0 and 1
// (the manager's buffer and the step record) in the plug-in's data.
constexpr int32_t kTimedStaticBlocks = 2;
extern uint8_t TimedStaticBlockArea[kTimedStaticBlocks * kTimedBlockSize];

// The sound items the start fetched (kind 6, in item order).
extern void* TimedSounds[kTimedSoundSlots];
// The block size of the work area the start cut.
extern int32_t TimedBlockSize;

// The start sequence up to the member's own set-up: the handle kept; the
// work area taken and cut (or the static blocks taken); the package prepared
// and loaded and/or registered under group 0x2000; the sound items and the member's items fetched; the
// program set (kind 8, item 0) bound to the member's table under the lock;
// the manager initialised on block 0 with words 8 to 10 resolved from the
// set; block 1 kept as the step record. The member then sets itself up and
// arms its tables.
void TimedTableStartSequence(EffectHandle handle, const TimedStartForm& form);
// The program set (kind 8, item 0) of `package` bound to `table` under the
// lock and the manager initialised on block 0 with it (`size` bytes), its
// words 8 to 10 resolved from the set. A member that switches to a second
// package calls it again on the same manager.
void TimedManagerBind(void* package, PppEntry* table, int32_t size);
// Block k of the work area or the static blocks (null when the area could
// not be taken).
uint8_t* TimedBlock(int32_t k);

// The common head of every draw routine once loaded: the manager current,
// both camera matrices fetched, the step record published.
void TimedDrawHead();

// The self-ending draw routine (overlay word 4).
struct TimedSelfEndingForm {
  TimedCallbackState* const* state;  // the word holding the table stepped; null: the global table
  int32_t pauseFlag;                 // HostPauseFlag follows the scene before the head
  int32_t flushAtEnd;                // the stepped table is flushed before the end report
  void* const* soundItem;            // played at table frame 5 after the step, or null
  const Vec4* soundAt;
};
// 0 until loaded; then the head and one step: no live row left reports the
// end (every further frame reports it again); otherwise the sound of table
// frame 5 and the frame count advances; 1.
int TimedTableSelfEndingDrawWith(const TimedSelfEndingForm& form);
template <const TimedSelfEndingForm& Form>
int TimedTableSelfEndingDraw() {
  return TimedTableSelfEndingDrawWith(Form);
}

// The host-signalled draw routine of the members with one table in the
// global state: the frame-driven frame's signal draw with a table step as
// its frame routine and the table flush as its finish routine.
extern const FrameSignalForm kTimedTableSignalForm;
inline int TimedTableSignalDraw() { return FrameSignalDraw<kTimedTableSignalForm>(); }

// The host-signalled draw routine of the members with several tables: the
// head; table k is stepped, in table order, while the host holds
// runSignal[k] (each signal asked once a frame when tables share it, in
// ascending order); once it holds endSignal every table is flushed, in
// order, and the end is reported; otherwise the frame is counted.
constexpr int32_t kTimedMaxTables = 3;
struct TimedMultiTableForm {
  TimedCallbackState* tables[kTimedMaxTables];
  int32_t runSignal[kTimedMaxTables];
  int32_t count;
  int32_t endSignal;
};
int TimedMultiTableDrawWith(const TimedMultiTableForm& form);
template <const TimedMultiTableForm& Form>
int TimedMultiTableDraw() {
  return TimedMultiTableDrawWith(Form);
}

// --- row routine conventions ---

// Instance set-up: the manager current, program `program` of the program
// list started in the record, then position (w 1.0), rotation (0, 0, 0, 1),
// scale (s, s, s, 1.0), full opacity and the record's active flag. Returns
// the record.
PppHostInstance* TimedInstanceStart(void* record, int32_t program, const Vec4& position, float scale);
// The same without touching the position.
PppHostInstance* TimedInstanceStartHere(void* record, int32_t program, float scale);
// Starts the program again in a record that holds one (released first).
void TimedInstanceRestart(void* record, int32_t program);
// The instance step once the world matrix is set: world-view matrix and its
// copy, the manager current, the host step under the lock; 1 while the
// program runs, 0 once it has finished.
int TimedStepInWorld(void* record);
// Looping instance step: as TimedRowInstanceStep, but a finished program is
// released and started again in the record; 1.
int TimedInstanceStepLooping(void* record, int32_t program);
// Instance release for rows a flush may end before their start frame came
// (or whose start skipped the program): releases only a record that holds
// an instance started by TimedInstanceStart, and clears its active flag; 1.
int TimedRowInstanceReleaseStarted(void* record);
// Whether the record holds an instance started by TimedInstanceStart.
bool TimedInstanceHeld(const void* record);
// The rows of a member's one fixed instance record (the row's data is not
// read): its step, with the lock saved and restored, 1 while the program
// runs and 0 once it has finished; and its release, which gives back only an
// instance the record holds (a flush may reach the row before its start).
template <auto* Record>
int InstanceStepFixed(void*) {
  return TimedRowInstanceStep(Record);
}
template <auto* Record>
int InstanceReleaseFixed(void*) {
  return TimedRowInstanceReleaseStarted(Record);
}
// A uniform value in [0, 1] from the host's RandomInt.
float TimedRandomUnit();
// A fresh symmetric spread of half-width a: (u - 0.5) x 2 x a.
float TimedSpread(float a);
// A fresh angle: u x 360 degrees, in radians (MathDegToRad).
float TimedRandomAngle();
// The shared stubs in the form of row routines.
int RowReturnOne(void*);
int RowReturnZero(void*);

// A 4 x 4 matrix with the given diagonal (and 1 in the corner).
Mat4 TimedDiagonal(float x, float y, float z);
inline Mat4 TimedDiagonal(float s) { return TimedDiagonal(s, s, s); }

// The opacity word (16-bit, 4.12 fixed point) of a record.
inline int16_t& TimedAlpha(void* record) { return static_cast<PppHostInstance*>(record)->levels[3]; }
constexpr int16_t kTimedOpaque = 4096;

// --- the member's record ---

// The member's record for the runtime (its TIMED_RESOURCES and the manager's
// work buffer size) and its overlay table of `group` with the start, end,
// calculation and draw routines, and the info block `InfoBlock` of effect
// `id`:
//   TIMED_TABLE_EFFECT(98, Resources, OverlayGroup::G7, &Start, &ExtraObjectEnd, &FrameStartupWaitAlt,
//                      &TimedTableSelfEndingDraw<kDraw>);
// TIMED_TABLE_EFFECT_NO_INFO is the same without an info block.
#define TIMED_TABLE_EFFECT_WITH(resources, info_block, group, start_routine, end_routine, calc_routine, draw_routine) \
  constinit EffectDescription ThisEffect = {&resources.package, resources.table.entry, nullptr, kTimedManagerSize};   \
  EFFECT_OVERLAY_TABLE(MakeOverlayTable(                                                                              \
      group, {.start = start_routine, .end = end_routine, .calc = calc_routine, .draw = draw_routine}, info_block))

#define TIMED_TABLE_EFFECT(id, resources, ...)                  \
  namespace {                                                   \
  constexpr InfoBlockDesc kTimedTableInfo = InfoBlockOf(id); \
  EFFECT_INFO_BLOCK(InfoBlock, kTimedTableInfo);                \
  }                                                             \
  TIMED_TABLE_EFFECT_WITH(resources, &InfoBlock, __VA_ARGS__)

#define TIMED_TABLE_EFFECT_NO_INFO(resources, ...) TIMED_TABLE_EFFECT_WITH(resources, nullptr, __VA_ARGS__)
