/*
 * Hands out task nodes from a fixed array and runs the active ones by phase. The same prev and
 * next fields link a node into either the circular free ring or the null-ended active list.
 * TaskStart takes a node and appends it, TaskRunPhase walks the list in append order, and TaskFree
 * returns the node. The pass keeps its position in the shared cursor so that TaskFree can move it.
 */
#include "fxlib/task_pool.h"

constinit TaskPool Tasks = {};

void TaskPoolInit() {
  for (int k = 0; k < kTaskPoolSize; ++k) {
    TaskNode& n = Tasks.nodes[k];
    n.next = &Tasks.nodes[(k + 1) % kTaskPoolSize];
    // The pool size is added first so that node 0 wraps to 255 instead of a negative index.
    n.prev = &Tasks.nodes[(k + kTaskPoolSize - 1) % kTaskPoolSize];
  }
  Tasks.freeHead = &Tasks.nodes[0];
  Tasks.freeCount = kTaskPoolSize;
  Tasks.first = nullptr;
  Tasks.last = nullptr;
  Tasks.cursor = nullptr;
}

TaskNode* TaskAlloc(TaskRoutine callback) {
  if (Tasks.freeCount == 0) return nullptr;
  TaskNode* node = Tasks.freeHead;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  // The last free node links to itself, so the head must become null here.
  Tasks.freeHead = Tasks.freeCount >= 2 ? node->next : nullptr;
  Tasks.freeCount -= 1;
  node->callback = callback;
  node->prev = nullptr;
  node->next = nullptr;
  node->chain = nullptr;
  node->data = 0;
  node->owner = node;
  node->phase = 0;
  return node;
}

void TaskAppend(TaskNode* node) {
  node->next = nullptr;
  if (Tasks.last == nullptr) {
    node->prev = nullptr;
    Tasks.first = node;
  } else {
    node->prev = Tasks.last;
    Tasks.last->next = node;
  }
  Tasks.last = node;
  node->owner = node;
}

TaskNode* TaskStart(TaskRoutine callback, uint32_t data, uint8_t phase) {
  TaskNode* node = TaskAlloc(callback);
  if (node == nullptr) return nullptr;
  node->data = data;
  node->phase = phase;
  TaskAppend(node);
  return node;
}

int TaskRunPhase(uint8_t phase) {
  int count = 0;
  Tasks.cursor = Tasks.first;
  while (TaskNode* n = Tasks.cursor) {
    if (n->phase == phase) {
      n->owner->callback(n);
      ++count;
    }
    // A callback that freed its own node has already moved the cursor on.
    if (Tasks.cursor == n) Tasks.cursor = n->next;
  }
  return count;
}

void TaskFree(TaskNode* node) {
  // Chained tasks go first, one after the other.
  if (TaskNode* chained = node->owner->chain) {
    node->owner->chain = nullptr;
    TaskFree(chained);
  }
  // Read only after the chained frees, which may have unlinked a neighbour of this node.
  TaskNode* prev = node->prev;
  TaskNode* next = node->next;
  if (prev != nullptr) prev->next = next;
  if (next != nullptr) next->prev = prev;
  if (Tasks.first == node) Tasks.first = next;
  if (Tasks.last == node) Tasks.last = prev;
  // Keeps a running pass off the freed node, whose next is about to point into the free ring.
  if (Tasks.cursor == node) Tasks.cursor = next;

  if (TaskNode* head = Tasks.freeHead) {
    node->next = head;
    node->prev = head->prev;
    head->prev->next = node;
    head->prev = node;
  } else {
    node->next = node;
    node->prev = node;
  }
  Tasks.freeHead = node;
  Tasks.freeCount += 1;
  if (Tasks.freeCount == kTaskPoolSize) {
    Tasks.first = nullptr;
    Tasks.last = nullptr;
  }
}
