// Records of the particle-program instances and the tracked lists that carry
// them. The host reads PppManager and PppInstance, so their offsets are fixed
// and pinned below. Header-only: any runtime may include it without linking
// the effect library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/types.h"

// One link of a tracked list; an entry is free exactly when `object` is null.
struct TrackedEntry {
  TrackedEntry* prev;  // previous entry (null at the head)
  TrackedEntry* next;  // next entry (null at the tail)
  void* object;        // the tracked record
};
static_assert(sizeof(TrackedEntry) == 12);
static_assert(__builtin_offsetof(TrackedEntry, prev) == 0);
static_assert(__builtin_offsetof(TrackedEntry, next) == 4);
static_assert(__builtin_offsetof(TrackedEntry, object) == 8);

// The one static ring every tracked list of a plug-in takes its entries from.
// 1023 entries (an odd count, so the free search that steps by 2 reaches
// every entry).
constexpr int kTrackedRingSize = 1023;
struct TrackedEntryRing {
  TrackedEntry entries[kTrackedRingSize];
  uint16_t freeCount;
  uint16_t nextIndex;
};
static_assert(sizeof(TrackedEntryRing) == kTrackedRingSize * 12 + 4);
static_assert(__builtin_offsetof(TrackedEntryRing, freeCount) == kTrackedRingSize * 12);
static_assert(__builtin_offsetof(TrackedEntryRing, nextIndex) == kTrackedRingSize * 12 + 2);

// A doubly linked list over ring entries; an empty list has all four zero.
struct TrackedList {
  TrackedEntry* first;
  TrackedEntry* last;
  TrackedEntry* current;  // iteration cursor
  int32_t count;
};
static_assert(sizeof(TrackedList) == 16);
static_assert(__builtin_offsetof(TrackedList, first) == 0);
static_assert(__builtin_offsetof(TrackedList, last) == 4);
static_assert(__builtin_offsetof(TrackedList, current) == 8);
static_assert(__builtin_offsetof(TrackedList, count) == 12);

// The effect's particle-program manager. The first 44 bytes belong to the
// host (filled by PppManagerInit); effects read two of its words: word 8, the
// loaded model, and word 9, the handle list of sprite and model items.
struct PppManager {
  uint32_t hostWords[11];
  void* programSet;       // ProgramSet item of the effect
  TrackedList instances;  // live PppInstance records
};
static_assert(sizeof(PppManager) == 0x40);
static_assert(__builtin_offsetof(PppManager, hostWords) == 0x00);
constexpr int kPppManagerModelWord = 8;    // 0x20
constexpr int kPppManagerHandlesWord = 9;  // 0x24
static_assert(__builtin_offsetof(PppManager, programSet) == 0x2c);
static_assert(__builtin_offsetof(PppManager, instances) == 0x30);

// The host's particle-program state at the head of every instance record.
// The host owns it; the plug-in reads the program's length and progress and
// keeps its own active flag in the half word at 0x1e.
struct PppHostState {
  uint32_t word0;
  int32_t length;    // 0x04 program length, in the host's time units
  int32_t progress;  // 0x08 program progress
  uint32_t words[4];
  uint16_t half;
  uint16_t active;   // 0x1e 1 while a program started by the plug-in runs
  uint32_t more[8];
};
static_assert(sizeof(PppHostState) == 64);
static_assert(__builtin_offsetof(PppHostState, length) == 0x04);
static_assert(__builtin_offsetof(PppHostState, progress) == 0x08);
static_assert(__builtin_offsetof(PppHostState, active) == 0x1e);

// The 128-byte record the host runs a program in: the head of every
// PppInstance, and the whole of the records some effects step themselves
// (a PppSoloRecord is one).
struct PppHostInstance {
  PppHostState hostState;  // 0x00
  Vec4 position;           // 0x40 w = 1
  int32_t rotation[4];     // 0x50 x, y, z angles (65536 per turn), then 1
  Vec4 scale;              // 0x60
  int16_t levels[4];       // 0x70 colour levels r, g, b, a in 4.12 (4096 = 1.0), read by the host
  uint8_t hostTail[8];     // 0x78 the host's
};
static_assert(sizeof(PppHostInstance) == 128);
static_assert(__builtin_offsetof(PppHostInstance, position) == 0x40);
static_assert(__builtin_offsetof(PppHostInstance, rotation) == 0x50);
static_assert(__builtin_offsetof(PppHostInstance, scale) == 0x60);
static_assert(__builtin_offsetof(PppHostInstance, levels) == 0x70);
using PppSoloRecord = PppHostInstance;

struct PppInstance;
using PppInstanceRoutine = void (*)(PppInstance*);

// Instance flag bits.
constexpr uint16_t kPppLive = 0x8000;
constexpr uint16_t kPppKill = 0x4000;
constexpr uint16_t kPppPaused = 0x0001;

// Matrix modes.
constexpr uint8_t kPppMatrixAngles = 0;      // rotation from `angles` about Z, then X, then Y
constexpr uint8_t kPppMatrixHostAngles = 1;  // host MatRotateAngles with `angles`
constexpr uint8_t kPppMatrixRows = 2;        // rows 0 to 2 of `matrix`

// A running particle program: the plug-in owns the record, the host runs the
// program in it. Its first 128 bytes are laid out as a PppHostInstance.
struct PppInstance {
  PppHostState hostState;          // 0x000 host program state (PppStart and each host step)
  Vec4 position;                   // 0x040 (0, 0, 0, 1) at creation
  int32_t rotation[4];             // 0x050 angles, 65536 units per turn
  Vec4 scale;                      // 0x060 creation scale in all four
  int16_t levels[4];               // 0x070 host-read colour levels; the library writes them only in GlowFadeCountdown
  uint8_t hostTail[8];             // 0x078 the host's
  Mat4 matrix;                     // 0x080 rows 0 to 2 used in matrix mode 2
  Vec4 angles;                     // 0x0c0 radians about x, y, z
  Vec4 translation;                // 0x0d0 w = 1
  Vec4 offset;                     // 0x0e0 turned by the rotation, added to translation
  Vec4 color;                      // 0x0f0 RGBA floats
  PppInstanceRoutine frameCallback;   // 0x100 run once when frame == callbackFrame
  PppInstanceRoutine updateCallback;  // 0x104 run on every update
  int32_t stepParam;               // 0x108 handed to the host step when nonzero
  void* callbackTable;             // 0x10c handed to PppRunParticleCallbacks
  void* soundCues;                 // 0x110 SoundCueList* that follows the instance
  int32_t delay;                   // 0x114 frames before the first update
  int32_t frame;                   // 0x118 updates run so far
  int32_t callbackFrame;           // 0x11c
  int32_t userWord;                // 0x120 free for the effect (hit routines: target index)
  uint16_t flags;                  // 0x124 kPppLive | kPppKill | kPppPaused
  uint8_t matrixMode;              // 0x126
  uint8_t pad;                     // 0x127
};
static_assert(sizeof(PppInstance) == 296);
static_assert(__builtin_offsetof(PppInstance, hostState) == 0x000);
static_assert(__builtin_offsetof(PppInstance, position) == 0x040);
static_assert(__builtin_offsetof(PppInstance, rotation) == 0x050);
static_assert(__builtin_offsetof(PppInstance, scale) == 0x060);
static_assert(__builtin_offsetof(PppInstance, levels) == 0x070);
static_assert(__builtin_offsetof(PppInstance, matrix) == 0x080);
static_assert(__builtin_offsetof(PppInstance, angles) == 0x0c0);
static_assert(__builtin_offsetof(PppInstance, translation) == 0x0d0);
static_assert(__builtin_offsetof(PppInstance, offset) == 0x0e0);
static_assert(__builtin_offsetof(PppInstance, color) == 0x0f0);
static_assert(__builtin_offsetof(PppInstance, frameCallback) == 0x100);
static_assert(__builtin_offsetof(PppInstance, updateCallback) == 0x104);
static_assert(__builtin_offsetof(PppInstance, stepParam) == 0x108);
static_assert(__builtin_offsetof(PppInstance, callbackTable) == 0x10c);
static_assert(__builtin_offsetof(PppInstance, soundCues) == 0x110);
static_assert(__builtin_offsetof(PppInstance, delay) == 0x114);
static_assert(__builtin_offsetof(PppInstance, frame) == 0x118);
static_assert(__builtin_offsetof(PppInstance, callbackFrame) == 0x11c);
static_assert(__builtin_offsetof(PppInstance, userWord) == 0x120);
static_assert(__builtin_offsetof(PppInstance, flags) == 0x124);
static_assert(__builtin_offsetof(PppInstance, matrixMode) == 0x126);

// PppPool: a descriptor over PooledPppInstance records (a PppInstance and 24
// bytes, of which the word at 0x130 is the used flag).
struct PooledPppInstance {
  PppInstance instance;
  uint8_t extra0[8];   // 0x128
  int32_t used;        // 0x130
  uint8_t extra1[12];  // 0x134
};
static_assert(sizeof(PooledPppInstance) == 320);
static_assert(__builtin_offsetof(PooledPppInstance, used) == 0x130);

struct PppPool {
  PooledPppInstance* records;
  int32_t count;
  int32_t cursor;
};
static_assert(sizeof(PppPool) == 12);

// The instance's head seen as the host's record.
inline PppHostInstance* HostPart(PppInstance* p) { return reinterpret_cast<PppHostInstance*>(p); }
static_assert(__builtin_offsetof(PppInstance, position) == __builtin_offsetof(PppHostInstance, position));
static_assert(__builtin_offsetof(PppInstance, levels) == __builtin_offsetof(PppHostInstance, levels));
