// The per-target sequential Ego effect: the targets of the action (or the
// characters of a host list) are visited one after the other at a fixed
// interval, each with one particle program and one sound; depending on the
// member each target is hit, the scene is dimmed and restored, and the
// particle is sized by the target's body width.
//
// Time is kept in half frames: the counter grows by 1 at the start and by 1
// at the end of every call; a call that starts a target sets it to 0 before
// the final increase, and the visit begins with the member's start value.
//
// A member gives its row and constants to SEQUENTIAL_HIT_EFFECT, which
// defines `SequentialHitThisMember`, its resources and start form and its
// overlay table.
#pragma once

#include <stdint.h>

#include "effects/families/ego_member.h"
#include "ego/ego.h"
#include "ego/ego_chr.h"
#include "ego/ego_tgts.h"
#include "frame/types.h"

enum class SequentialHitPosition : uint8_t {
  Point,      // point 17 of the target, fixed at its start
  RefRaised,  // spell_0007: the reference position moved by the body width and the kind; size by the width
  Follow,     // spell_0005: follows the target's alternative position; size by the width
};

enum class SequentialHitReport : uint8_t {
  None,
  AfterStart,  // spell_0402: each target is hit 20 half frames after its start, then the next one starts
  AtStart,     // spell_0332: each target is hit as it starts, the effect's handle as the acting argument
};

struct SequentialHitMember {
  bool dims;           // dimmed to 0.5 and restored after the visit
  bool listed;         // the characters of the host's list (64 places) instead of the targets (32)
  int32_t start;       // S: the counter's start value
  int32_t interval;    // N: a target starts when the counter is above it
  SequentialHitReport report;
  SequentialHitPosition position;
  float k;             // the particle's scale (Point)
};
// Defined by each member.
extern "C" const SequentialHitMember SequentialHitThisMember;

inline constexpr int32_t kSequentialHitPoint = 17;
inline constexpr int32_t kSequentialHitDelay = 20;    // half frames from a start to its hit (AfterStart)
inline constexpr int32_t kSequentialHitRestore = 80;  // half frames from the last visit to the restore

// The nodes of one visited target.
struct SequentialHitNodes {
  EgoChrPos2 position;  // class EgoVec, or EgoChrPos2 when it follows the target
  EgoVec scale;         // (1, 1, 1, k)
  EgoStdMat matrix;     // rotation order 1
  EgoNdPart particle;   // program 0
  EgoSe sound;          // sound 0
};

template <int N>
struct SequentialHitTask : EgoProgramTask {  // step: 0, 10, 11, 12, 13, 10000
  int32_t next;                              // the next target's place in the group
  int32_t counter;                           // half frames
  SequentialHitNodes nodes[N];
};

// The family's state: one main task and one group of each size (a member
// uses one of each), the particle work buffer.
extern SequentialHitTask<ego_member::kTargets> SequentialHitMainTask;
extern SequentialHitTask<kEgoGroupListRecords> SequentialHitListTask;
extern ego_member::Targets SequentialHitTargets;
extern EgoTgts64 SequentialHitListed;
extern EgoWorkBuffer<0x100000> SequentialHitWork;

void SequentialHitProgram(EgoTaskContext* c);      // over the targets
void SequentialHitListProgram(EgoTaskContext* c);  // over the listed characters

constexpr EgoStartForm SequentialHitStartForm(const SequentialHitMember& member, void* package, PppEntry* table) {
  return ego_member::StartForm(
      package, table,
      member.listed ? static_cast<EgoTask*>(&SequentialHitListTask) : &SequentialHitMainTask,
      member.listed ? &SequentialHitListProgram : &SequentialHitProgram, SequentialHitWork.work, 0x100000, 0);
}

// A member's record, resources, info block, start form and overlay table
// from its row, its program list and its constants:
//   SEQUENTIAL_HIT_EFFECT(kRow, ego_member::kShapePrograms, kMember)
#define SEQUENTIAL_HIT_EFFECT(row, programs, member)                                          \
  extern "C" constinit const SequentialHitMember SequentialHitThisMember = member;            \
  namespace {                                                                                 \
  EGO_MEMBER_PARTS(row, programs);                                                            \
  constinit const EgoStartForm kSequentialHitStart =                                          \
      SequentialHitStartForm(member, &Resources.package, Resources.table.entry);              \
  }                                                                                           \
  EGO_MEMBER_OVERLAY(row, &EgoStandardStart<kSequentialHitStart>)
