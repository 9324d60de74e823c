// Ego lists and tasks: doubly linked lists of task items, closed by an end
// marker embedded in the list head, stepped once per frame.
//
// Every task item carries one step machine of the effect, an EgoTaskProgram.
// The programs keep these conventions: a signed step word, 0 when the task is
// spawned, phases numbered in tens (10, 20, ...) with the units digit for
// sub-steps; end steps from EgoProgramEnd on, the last of which unlinks the
// program's own item; time kept by adding EgoProgramTick per call; free
// records of slot arrays marked with EgoProgramSlotFree.
#pragma once

#include <stdint.h>

#include "ego/ego_core.h"

constexpr int32_t EgoProgramEnd = 10000;
constexpr int32_t EgoProgramSlotFree = 20000;
constexpr float EgoProgramTick = 0.033333335f;  // 1/30 s

// A list item (class EgoListItm and descendants); also the end marker of a list.
struct EgoListItem {
  const EgoClass* cls;
  EgoListItem* prev;  // previous item, or the end marker; itself when unlinked
  EgoListItem* next;  // next item, or the end marker; itself when unlinked
  uint32_t flags;     // bit 0: finished (the pass unlinks the item instead of running it)
};
static_assert(sizeof(EgoListItem) == 16);

struct EgoTask;
struct EgoTaskContext {
  EgoTask* item;
  void* data;
};
using EgoTaskProgram = void (*)(EgoTaskContext*);

// A task item (class EgoTask). In the common form the program's own fields
// follow, the first of them the step word.
struct EgoTask : EgoListItem {
  EgoTaskProgram program;
  void* data;  // handed to the program; in the common form the item itself
};
static_assert(sizeof(EgoTask) == 24);

// The common form of a task item with its step word.
struct EgoProgramTask : EgoTask {
  int32_t step;
};
static_assert(sizeof(EgoProgramTask) == 28);  // the step word right after the user data

// A list head (class EgoTaskTag). The marker's flags word is the list's
// flags: bit 0 set when a pass finds the list empty, cleared by insertion.
struct EgoTaskList {
  const EgoClass* cls;
  EgoListItem marker;
  EgoListItem* First() { return marker.next; }
  bool Empty() const { return (marker.flags & 1) != 0; }
};
static_assert(sizeof(EgoTaskList) == 20);
static_assert(__builtin_offsetof(EgoTaskList, marker) + __builtin_offsetof(EgoListItem, flags) == 16);

extern const EgoClassOf<1> EgoListTagClass;
extern const EgoClassOf<2> EgoTaskTagClass;
extern const EgoClassOf<2> EgoListItmClass;
extern const EgoClassOf<3> EgoTaskItmClass;
extern const EgoClassOf<3> EgoTaskClass;

// Slot 1 of the item classes: joins the neighbours of context.object and
// points its links at itself. Unlinking twice is harmless.
void EgoListUnlink(EgoEvalContext* c);
// The same called with the item (or a record that begins with it).
void EgoTaskUnlink(void* item);
// Slot 2 of EgoTaskItm: unlinks a finished item (changed = 1), else changed = 0.
void EgoTaskItmStep(EgoEvalContext* c);
// Slot 2 of EgoTask: as EgoTaskItmStep for a finished item, else changed = 0
// and the program is called with {item, user data}.
void EgoTaskStep(EgoEvalContext* c);
// Slot 1 of EgoTaskTag: one pass over the list whose head is context.object.
void EgoTaskTagEvaluate(EgoEvalContext* c);
// The same pass called with the head.
void EgoTaskListRun(EgoTaskList* list);

// Initialises a head in place: empty, flags 1.
void EgoTaskListInit(EgoTaskList* list);
// Links an item as the first of the list and binds it to a program (data =
// the item when null); clears the list's empty bit. The step word and the
// program's fields are the caller's (see EgoTaskSpawn).
void EgoTaskInsert(EgoTaskList* list, EgoTask* item, EgoTaskProgram program, void* data = nullptr);
// The step word of a task in the common form.
inline int32_t& EgoTaskStepWord(EgoTask* item) { return static_cast<EgoProgramTask*>(item)->step; }

// What one member of the spawner family does: the list, the static item, the
// program, the data block (null: the item), the step word's byte offset in
// the data block, words of the data block preset to an address or to 0, and
// a number of words after the item's user data set to 0.
struct EgoTaskPreset {
  int32_t offset;     // byte offset in the data block
  const void* value;  // null presets 0
};
struct EgoTaskSpawnForm {
  EgoTaskList* list;
  EgoTask* item;
  EgoTaskProgram program;
  void* data = nullptr;
  int32_t stepOffset = 24;
  EgoTaskPreset presets[4] = {};
  int32_t presetCount = 0;
  int32_t itemZeroWords = 0;
};
void EgoTaskSpawnWith(const EgoTaskSpawnForm& form);
// A spawner bound to one form: EgoTaskSpawn<HitTaskForm>.
template <const EgoTaskSpawnForm& Form>
void EgoTaskSpawn() {
  EgoTaskSpawnWith(Form);
}
