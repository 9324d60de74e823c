// The task pool: 256 task nodes in static storage, run once per frame in
// three phases (1 from the calculation routine; 0 and then 2 from the draw
// routine).
//
// Exhaustion: TaskAlloc returns null when all 256 nodes are in use and changes
// nothing; there is no larger pool and no waiting for a free node. Callers
// that get null skip the work the task would have done (library callers
// report the failure through their own result where they have one).
#pragma once

#include <stdint.h>

struct TaskNode;
using TaskRoutine = void (*)(TaskNode*);

struct TaskNode {
  TaskNode* prev;        // active list (or free ring while free)
  TaskNode* next;
  TaskNode* owner;       // the node whose callback runs for this node: itself
  TaskNode* chain;       // chained task, freed with the node's owner
  TaskRoutine callback;  // the per-frame routine
  uint32_t data;         // user word, as a rule the address of the task's record
  uint8_t phase;         // 0, 1 or 2; other values are never run
};
static_assert(sizeof(TaskNode) == 28);
static_assert(__builtin_offsetof(TaskNode, callback) == 16);
static_assert(__builtin_offsetof(TaskNode, data) == 20);
static_assert(__builtin_offsetof(TaskNode, phase) == 24);

constexpr int kTaskPoolSize = 256;

struct TaskPool {
  TaskNode nodes[kTaskPoolSize];
  TaskNode* freeHead;
  uint16_t freeCount;
  TaskNode* first;
  TaskNode* last;
  TaskNode* cursor;  // the node the running pass is at; null outside a pass
};

extern TaskPool Tasks;

// Builds the free ring in array order and empties the active list.
void TaskPoolInit();
// Takes a node from the free ring (not linked into the active list), or null.
TaskNode* TaskAlloc(TaskRoutine callback);
// Appends an allocated node at the tail of the active list.
void TaskAppend(TaskNode* node);
// Runs every task of the phase; returns the number of callbacks called.
int TaskRunPhase(uint8_t phase);
// Gives a node back; legal from inside any callback of a pass.
void TaskFree(TaskNode* node);

// TaskAlloc, TaskAppend and the phase and data words in one step; null when
// the pool is full.
TaskNode* TaskStart(TaskRoutine callback, uint32_t data, uint8_t phase);

// The form some families compile for their single task routine.
template <TaskRoutine Routine>
TaskNode* TaskAllocFixed() {
  return TaskAlloc(Routine);
}

// The address of a task's record.
template <class T>
inline T* TaskData(TaskNode* node) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(node->data));
}
inline uint32_t TaskWord(const void* record) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record)); }
