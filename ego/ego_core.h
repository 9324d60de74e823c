// The Ego object core: class records, the node header that every tree node
// begins with, the evaluation pass with its frame stamp, roots and pausing.
//
// Every object begins with the address of its class record; code dispatches
// by reading a handler slot of that record and calling it with the address
// of an EgoEvalContext whose object field is the object. Slot 0 releases,
// slot 1 evaluates a node (or unlinks a list item), slot 2 steps a task item.
//
// A node's children form a ring closed by the node itself: first child to
// last child through the next-sibling links, back through the previous
// links. A node is evaluated at most once per pass: its frame stamp holds
// the EgoFrameStamp of the pass that last evaluated it (255 when never).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/types.h"

// The one argument of every handler.
struct EgoEvalContext {
  void* object;     // the object being handled
  uint8_t changed;  // set by evaluate handlers: 1 when evaluated in this call
  uint8_t frame;    // EgoFrameStamp of the pass
  uint8_t pad[2];
};
static_assert(sizeof(EgoEvalContext) == 8);
static_assert(__builtin_offsetof(EgoEvalContext, changed) == 4);
static_assert(__builtin_offsetof(EgoEvalContext, frame) == 5);

using EgoHandler = void (*)(EgoEvalContext*);

// Head of a class record; the handler addresses follow it.
struct EgoClass {
  char name[16];          // NUL-padded
  int32_t count;          // number of handler slots: 1, 2 or 3
  const EgoClass* parent; // the base class (an all-zero record for the root)
};
static_assert(sizeof(EgoClass) == 0x18);

template <int N>
struct EgoClassOf : EgoClass {
  EgoHandler slot[N];
};
// The handler addresses begin at 0x18.
static_assert(sizeof(EgoClassOf<1>) == 0x1c);
static_assert(sizeof(EgoClassOf<3>) == 0x24);

// Defines a class record: EGO_CLASS(EgoVecClass, "EgoVec", EgoCtrlClass, StubEmpty, EgoNodeEvaluate).
#define EGO_CLASS(var, name, parent, ...) \
  constinit const EgoClassOf<EgoHandlerCount(__VA_ARGS__)> var = {{name, EgoHandlerCount(__VA_ARGS__), &parent}, {__VA_ARGS__}}
template <class... H>
constexpr int EgoHandlerCount(H...) {
  return static_cast<int>(sizeof...(H));
}

// The shared empty routine (frame/stubs.S) seen as a handler: it ignores its
// argument, so it fills slot 0 of every class without release work.
#if defined(_WIN32)
#define EGO_ASM_NAME(x) "_" #x
#else
#define EGO_ASM_NAME(x) #x
#endif
namespace ego_slot {
void StubEmpty(EgoEvalContext*) __asm__(EGO_ASM_NAME(StubEmpty));
}

inline EgoHandler EgoSlot(const void* object, int slot) {
  const EgoClass* c = *static_cast<const EgoClass* const*>(object);
  return static_cast<const EgoClassOf<3>*>(c)->slot[slot];
}
// Calls a slot of the object's class with the context (whose object field
// the caller has set to the object).
inline void EgoCallSlot(const void* object, int slot, EgoEvalContext* c) { EgoSlot(object, slot)(c); }

// The fields every node begins with; the class payload follows.
struct EgoNodeHeader {
  const EgoClass* cls;
  EgoNodeHeader* prev;    // previous sibling; the parent for the first child; itself when unlinked
  EgoNodeHeader* next;    // next sibling; the parent for the last child; itself when unlinked
  EgoNodeHeader* last;    // last child; itself when it has none
  EgoNodeHeader* first;   // first child; itself when it has none
  EgoNodeHeader* parent;  // null for a root or an unlinked node
  uint16_t childCount;
  uint8_t stamp;          // stamp of the pass that last evaluated the node; 255 never
  uint8_t pauseable;      // 1: skipped while EgoPauseFlag is set (read by EgoCtrlEvaluate)
};
static_assert(sizeof(EgoNodeHeader) == 28);
static_assert(__builtin_offsetof(EgoNodeHeader, parent) == 20);
static_assert(__builtin_offsetof(EgoNodeHeader, childCount) == 24);
static_assert(__builtin_offsetof(EgoNodeHeader, stamp) == 26);
static_assert(__builtin_offsetof(EgoNodeHeader, pauseable) == 27);

// A control node (class EgoCtrl): the roots. It has no payload.
struct EgoCtrl : EgoNodeHeader {};
using EgoRoot = EgoCtrl;

// Global state of the pass.
extern uint8_t EgoFrameStamp;  // advanced once per frame, wraps from 255 to 0
extern int32_t EgoPauseFlag;   // 1 while the host reports that the scene is not running

// Class records of the core.
extern const EgoClass EgoNoClass;  // all zero: the parent of the root class
extern const EgoClassOf<1> EgoBs2Class;
extern const EgoClassOf<2> EgoNodeClass;
extern const EgoClassOf<2> EgoCtrlClass;

// Links a node as the FIRST child of parent (or leaves it outside every tree
// when parent is null): stamp 255, not pause-able, no children. Sets no class
// and no payload.
void EgoNodeLink(EgoNodeHeader* node, EgoNodeHeader* parent);
// Takes a node out of its parent's child ring; its own children stay with it.
// A node without parent is left alone.
void EgoNodeDetach(EgoNodeHeader* node);
// EgoNodeDetach bound to one static node of the plug-in: EgoNodeDetachStatic<&Node>.
template <auto* Node>
void EgoNodeDetachStatic() {
  EgoNodeDetach(Node);
}

// The generic evaluate handler: evaluates the children once per stamp.
void EgoNodeEvaluate(EgoEvalContext* c);
// The roots' handler: EgoNodeEvaluate unless the node is pause-able and the
// pause flag is set.
void EgoCtrlEvaluate(EgoEvalContext* c);

// Brings an input that is not a child current through its own slot 1.
void EgoPull(void* input, uint8_t frame);
// Brings a node current with the generic pass alone (its class handler is
// not called).
void EgoPullGeneric(void* node, uint8_t frame);

// Initialises a root in place: class EgoCtrl, stamp 255, the pause-able byte,
// no children, no parent (the child count and sibling links are kept).
void EgoRootInit(EgoRoot* root, uint8_t pauseable);
// Evaluates a root through EgoCtrlEvaluate with a fresh context of the
// current stamp.
void EgoRootEvaluate(EgoRoot* root);
// Initialises a node that lies in no tree: class, stamp 255, not pause-able,
// no children, no parent, links to itself.
void EgoNodeInitLoose(EgoNodeHeader* node, const EgoClass* cls);
