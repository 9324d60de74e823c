// Ego lists and tasks.
#include "ego/ego_list.h"

// Keeps tasks in circular doubly linked lists and steps them once per pass. EgoTaskInsert, or
// EgoTaskSpawnWith through it, links a task in at the front; EgoTaskListRun then calls slot 2 of
// the items, where EgoTaskStep either runs the program or, once the finished bit is set, unlinks
// the item through slot 1. A head must go through EgoTaskListInit first, because insertion and the
// pass follow its marker's links.
EGO_CLASS(EgoListTagClass, "EgoListTag", EgoBs2Class, ego_slot::StubEmpty);
EGO_CLASS(EgoTaskTagClass, "EgoTaskTag", EgoListTagClass, ego_slot::StubEmpty, EgoTaskTagEvaluate);
EGO_CLASS(EgoListItmClass, "EgoListItm", EgoBs2Class, ego_slot::StubEmpty, EgoListUnlink);
EGO_CLASS(EgoTaskItmClass, "EgoTaskItm", EgoListItmClass, ego_slot::StubEmpty, EgoListUnlink, EgoTaskItmStep);
EGO_CLASS(EgoTaskClass, "EgoTask", EgoTaskItmClass, ego_slot::StubEmpty, EgoListUnlink, EgoTaskStep);

void EgoListUnlink(EgoEvalContext* c) {
  EgoListItem* i = static_cast<EgoListItem*>(c->object);
  i->prev->next = i->next;
  i->next->prev = i->prev;
  i->prev = i;
  i->next = i;
}

void EgoTaskUnlink(void* item) {
  EgoEvalContext c = {item, 0, 0, {0, 0}};
  EgoListUnlink(&c);
}

namespace {
bool UnlinkIfFinished(EgoEvalContext* c) {
  EgoListItem* i = static_cast<EgoListItem*>(c->object);
  if ((i->flags & 1) == 0) return false;
  EgoEvalContext own = {i, 0, c->frame, {0, 0}};
  // Goes through slot 1 instead of calling EgoListUnlink, so a class with another function there
  // gets its own.
  EgoCallSlot(i, 1, &own);
  c->changed = 1;
  return true;
}
}  // namespace

void EgoTaskItmStep(EgoEvalContext* c) {
  if (!UnlinkIfFinished(c)) c->changed = 0;
}

void EgoTaskStep(EgoEvalContext* c) {
  if (UnlinkIfFinished(c)) return;
  c->changed = 0;
  EgoTask* t = static_cast<EgoTask*>(c->object);
  EgoTaskContext tc = {t, t->data};
  t->program(&tc);
}

void EgoTaskListRun(EgoTaskList* list) {
  EgoListItem* end = &list->marker;
  if (EgoPauseFlag == 0) {
    // The next link is read before each call, so a program may unlink its
    // own item; an item inserted now goes to the front, behind the pass.
    for (EgoListItem* i = end->next; i != end;) {
      EgoListItem* next = i->next;
      EgoEvalContext c = {i, 0, EgoFrameStamp, {0, 0}};
      EgoCallSlot(i, 2, &c);
      i = next;
    }
  }
  // Tested after the pass, and also while paused, so a list whose last task has just unlinked
  // itself is marked empty in the same call.
  if (end->next == end) end->flags |= 1;
}

void EgoTaskTagEvaluate(EgoEvalContext* c) { EgoTaskListRun(static_cast<EgoTaskList*>(c->object)); }

void EgoTaskListInit(EgoTaskList* list) {
  list->cls = &EgoTaskTagClass;
  list->marker.cls = &EgoListItmClass;
  // With the marker as its own neighbour, insertion and unlinking need no case for an empty list.
  list->marker.prev = &list->marker;
  list->marker.next = &list->marker;
  list->marker.flags = 1;
}

void EgoTaskInsert(EgoTaskList* list, EgoTask* item, EgoTaskProgram program, void* data) {
  item->cls = &EgoTaskClass;
  item->program = program;
  item->data = data != nullptr ? data : item;
  EgoListItem* old_first = list->marker.next;
  item->next = old_first;
  item->prev = &list->marker;
  old_first->prev = item;
  list->marker.next = item;
  list->marker.flags &= ~1u;
}

void EgoTaskSpawnWith(const EgoTaskSpawnForm& f) {
  // Must come first: it turns null data into the item itself, and the block below is taken from
  // the item.
  EgoTaskInsert(f.list, f.item, f.program, f.data);
  uint8_t* block = static_cast<uint8_t*>(f.item->data);
  *reinterpret_cast<int32_t*>(block + f.stepOffset) = 0;
  for (int32_t i = 0; i < f.presetCount && i < 4; ++i)
    *reinterpret_cast<const void**>(block + f.presets[i].offset) = f.presets[i].value;
  uint32_t* after_data = reinterpret_cast<uint32_t*>(f.item + 1);
  // Starts 24 bytes into the item, so in the common form 3 words clear bytes 24 to 35, the step
  // word included. It runs last, so a preset inside that range ends up 0.
  for (int32_t i = 0; i < f.itemZeroWords; ++i) after_data[i] = 0;
}
