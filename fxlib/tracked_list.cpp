/*
 * Keeps doubly linked lists of object pointers whose entries come from one shared ring. An entry
 * is taken as free while its object is null, so appending stores the pointer and removing clears
 * it, with freeCount adjusted alongside. TrackedRingClear has to run first, since the static state
 * starts with freeCount 0 and yields no entries. Removal also moves the list's cursor, which lets
 * a walk go on.
 */
#include "fxlib/tracked_list.h"

constinit TrackedEntryRing TrackedRing = {};

void TrackedRingClear() {
  for (TrackedEntry& e : TrackedRing.entries) e.object = nullptr;
  TrackedRing.freeCount = kTrackedRingSize;
  TrackedRing.nextIndex = 0;
}

TrackedEntry* TrackedEntryAlloc() {
  if (TrackedRing.freeCount == 0) return nullptr;
  int i = TrackedRing.nextIndex;
  // Steps by 2: the ring size is odd, so every entry is reached within one
  // round. A round without a free entry (a caller that took an entry and
  // never used it) gives null rather than searching forever.
  int looked = 0;
  while (TrackedRing.entries[i].object != nullptr) {
    if (++looked == kTrackedRingSize) return nullptr;
    i = (i + 2) % kTrackedRingSize;
  }
  TrackedRing.freeCount -= 1;
  // The next search starts one past this one's start, not past the entry found: a start at 5 that
  // finds 7 leaves 6.
  TrackedRing.nextIndex = static_cast<uint16_t>((TrackedRing.nextIndex + 1) % kTrackedRingSize);
  return &TrackedRing.entries[i];
}

int TrackedListAppend(TrackedList* list, void* object) {
  TrackedEntry* e = TrackedEntryAlloc();
  if (e == nullptr) return 0;
  e->next = nullptr;
  e->prev = list->last;
  if (list->last != nullptr)
    list->last->next = e;
  else
    list->first = e;
  list->last = e;
  // A null object would leave the entry looking free while it is still linked.
  e->object = object;
  list->count += 1;
  return 1;
}

int TrackedListPopTail(TrackedList* list) {
  TrackedEntry* old = list->last;
  if (old == nullptr) return 0;
  list->last = old->prev;
  if (list->last != nullptr)
    list->last->next = nullptr;
  else
    list->first = nullptr;
  if (list->current == old) list->current = old->next;
  TrackedRing.freeCount += 1;
  old->object = nullptr;
  list->count -= 1;
  return 1;
}

int TrackedListRemove(TrackedList* list, void* object) {
  TrackedEntry* e = list->first;
  while (e != nullptr && e->object != object) e = e->next;
  if (e == nullptr) return 0;
  // A sole entry is both head and tail and takes this branch, which then empties both ends.
  if (e == list->first) {
    list->first = e->next;
    if (list->first != nullptr)
      list->first->prev = nullptr;
    else
      list->last = nullptr;
    if (list->current == e) list->current = e->next;
  } else if (e == list->last) {
    // The pop adjusts freeCount and count itself, so returning here avoids doing it twice.
    return TrackedListPopTail(list);
  } else {
    if (list->current == e) list->current = e->next;
    e->prev->next = e->next;
    e->next->prev = e->prev;
  }
  TrackedRing.freeCount += 1;
  e->object = nullptr;
  list->count -= 1;
  return 1;
}

void* TrackedListCurrent(const TrackedList* list) {
  return list->current != nullptr ? list->current->object : nullptr;
}
