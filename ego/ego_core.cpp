// The Ego object core: links, the evaluation pass, roots.
#include "ego/ego_core.h"

constinit uint8_t EgoFrameStamp = 0;
constinit int32_t EgoPauseFlag = 0;

constinit const EgoClass EgoNoClass = {};
EGO_CLASS(EgoBs2Class, "EgoBs2", EgoNoClass, ego_slot::StubEmpty);
EGO_CLASS(EgoNodeClass, "EgoNode", EgoBs2Class, ego_slot::StubEmpty, EgoNodeEvaluate);
EGO_CLASS(EgoCtrlClass, "EgoCtrl", EgoNodeClass, ego_slot::StubEmpty, EgoCtrlEvaluate);

void EgoNodeLink(EgoNodeHeader* node, EgoNodeHeader* parent) {
  node->stamp = 255;
  node->pauseable = 0;
  node->first = node;
  node->last = node;
  node->parent = parent;
  if (parent == nullptr) return;
  EgoNodeHeader* old_first = parent->first;
  node->prev = parent;
  node->next = old_first;
  if (old_first == parent) {
    parent->last = node;
  } else {
    old_first->prev = node;
  }
  parent->first = node;
  ++parent->childCount;
}

void EgoNodeDetach(EgoNodeHeader* node) {
  EgoNodeHeader* parent = node->parent;
  if (parent == nullptr) return;
  --parent->childCount;
  if (node->prev == parent) {
    parent->first = node->next;
  } else {
    node->prev->next = node->next;
  }
  if (node->next == parent) {
    parent->last = node->prev;
  } else {
    node->next->prev = node->prev;
  }
  node->prev = node;
  node->next = node;
  node->parent = nullptr;
}

void EgoNodeEvaluate(EgoEvalContext* c) {
  EgoNodeHeader* n = static_cast<EgoNodeHeader*>(c->object);
  if (n->stamp == c->frame) {
    c->changed = 0;
    return;
  }
  // The next sibling is read before the call, so a child may detach itself
  // during its own evaluation.
  for (EgoNodeHeader* child = n->first; child != n;) {
    EgoNodeHeader* next = child->next;
    c->object = child;
    EgoCallSlot(child, 1, c);
    child = next;
  }
  c->object = n;
  n->stamp = c->frame;
  c->changed = 1;
}

void EgoCtrlEvaluate(EgoEvalContext* c) {
  const EgoNodeHeader* n = static_cast<const EgoNodeHeader*>(c->object);
  if (n->pauseable != 0 && EgoPauseFlag != 0) return;
  EgoNodeEvaluate(c);
}

void EgoPull(void* input, uint8_t frame) {
  EgoEvalContext c = {input, 0, frame, {0, 0}};
  EgoCallSlot(input, 1, &c);
}

void EgoPullGeneric(void* node, uint8_t frame) {
  EgoEvalContext c = {node, 0, frame, {0, 0}};
  EgoNodeEvaluate(&c);
}

void EgoRootInit(EgoRoot* root, uint8_t pauseable) {
  root->cls = &EgoCtrlClass;
  root->stamp = 255;
  root->pauseable = pauseable;
  root->first = root;
  root->last = root;
  root->parent = nullptr;
  // A root starts empty, so its count starts at 0 too: a second run of the
  // effect within one load must not inherit the count of the first.
  root->childCount = 0;
}

void EgoRootEvaluate(EgoRoot* root) {
  EgoEvalContext c = {root, 0, EgoFrameStamp, {0, 0}};
  EgoCtrlEvaluate(&c);
}

void EgoNodeInitLoose(EgoNodeHeader* node, const EgoClass* cls) {
  node->cls = cls;
  node->stamp = 255;
  node->pauseable = 0;
  node->first = node;
  node->last = node;
  node->parent = nullptr;
  node->prev = node;
  node->next = node;
}
