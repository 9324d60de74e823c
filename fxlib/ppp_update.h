// The per-frame update of the effect's particle-program instances, the sound
// cue lists that follow instances, the follow task that moves a cue list
// with an actor or with the targets, and the solo record (a program stepped
// outside any list).
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/ppp_records.h"
#include "fxlib/task_pool.h"

// One item of a cue list (effect data).
struct SoundCueItem {
  int32_t type;    // 0 play, 1 play at the list's position, 2 the same and tracked, 3 wait, 4 nothing, 5 end
  int32_t value;   // kind-6 item index (types 0 to 2) or frame count (type 3)
  int16_t volume;
  int16_t param;
};
static_assert(sizeof(SoundCueItem) == 12);

enum SoundCueType : int32_t { kCuePlay = 0, kCuePlayAt = 1, kCuePlayTracked = 2, kCueWait = 3, kCueNothing = 4, kCueEnd = 5 };

constexpr uint16_t kCueEndReached = 0x8000;
constexpr uint16_t kCueSilent = 0x4000;  // end reached and nothing sounding
constexpr uint16_t kCueTurnOffset = 0x0001;

// The host receives the list's address as the sound position.
struct SoundCueList {
  Vec4 position;              // 0x00 emitter position
  TrackedList cues;           // 0x10 items still sounding
  void* package;              // 0x20 whose kind-6 items are played
  const SoundCueItem* items;  // 0x24
  int32_t cursor;             // 0x28 next item to read
  int32_t wait;               // 0x2c frames before items are read again
  uint16_t flags;             // 0x30
  uint16_t pad;
};
static_assert(sizeof(SoundCueList) == 0x34);
static_assert(__builtin_offsetof(SoundCueList, cues) == 0x10);
static_assert(__builtin_offsetof(SoundCueList, package) == 0x20);
static_assert(__builtin_offsetof(SoundCueList, items) == 0x24);
static_assert(__builtin_offsetof(SoundCueList, cursor) == 0x28);
static_assert(__builtin_offsetof(SoundCueList, wait) == 0x2c);
static_assert(__builtin_offsetof(SoundCueList, flags) == 0x30);

enum FollowGoal : int32_t { kFollowActor = 1, kFollowTargetsCentre = 2 };
constexpr uint16_t kFollowDone = 0x8000;

struct FollowRecord {
  Vec4 offset;
  SoundCueList cueList;
  int32_t goalMode;        // FollowGoal; other values leave the position alone
  int32_t targetPosition;  // BattleContext position, -1 the caster
  uint16_t doneFlags;      // kFollowDone once the task has ended
};

// The static word holding the address of the effect's step buffer; 0 = none.
extern int32_t PppStepBuffer;
extern FollowRecord Follow;

// Steps every live instance of the effect's list once; 1 when none was live.
int PppUpdateAll();
// The same over another manager's own list, with that manager current for
// every host call of the pass; a step-state area (when not null) is handed
// to the host's step-state word first.
int PppUpdateList(PppManager* manager, void* step_area);

// One frame of a cue list; 1 once its end item has been read.
int SoundCueListStep(SoundCueList* list);
void SoundCueListInit(SoundCueList* list, const SoundCueItem* items);

void FollowTask(TaskNode* node);
// Starts the follow task on a record (goal mode 1; offset and target
// position keep their values); null when the task pool is full.
TaskNode* FollowTaskStartRecord(FollowRecord* record, const SoundCueItem* items);
TaskNode* FollowTaskStart(const SoundCueItem* items);  // on Follow

void PppSoloCreate(PppSoloRecord* r, int32_t program, float x, float y, float z, float rx, float ry, float rz,
                   float sx, float sy, float sz);
void PppSoloStep(PppSoloRecord* r);
