// Tracked lists: doubly linked lists whose entries come from one static ring
// of 1023 entries shared by every list of the plug-in (the particle-program
// instance list and the sound cue lists).
#pragma once

#include "fxlib/ppp_records.h"

extern TrackedEntryRing TrackedRing;

// Frees every entry of the ring (the standard start does this once).
void TrackedRingClear();
// A free entry, or null when none is left. The entry counts as used once the
// caller stores a non-null object in it.
TrackedEntry* TrackedEntryAlloc();
// Takes an entry and appends `object` at the tail; 0 when the ring is full
// (the object is then not listed).
int TrackedListAppend(TrackedList* list, void* object);
// Removes the entry holding `object`; 1 when it was listed, else 0.
int TrackedListRemove(TrackedList* list, void* object);
// Removes the last entry; 0 when the list was empty.
int TrackedListPopTail(TrackedList* list);
// The object of the iteration cursor, or null.
void* TrackedListCurrent(const TrackedList* list);
inline void TrackedListClear(TrackedList* list) { *list = TrackedList{}; }

// Walks a list whose entries may be removed by the work done on them: every
// object present when the walk reaches it is visited exactly once.
template <class T, class F>
void TrackedListWalk(TrackedList* list, F&& work) {
  list->current = list->first;
  while (void* x = TrackedListCurrent(list)) {
    work(static_cast<T*>(x));
    if (TrackedListCurrent(list) == x && list->current != nullptr) list->current = list->current->next;
  }
}
