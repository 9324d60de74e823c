// The trail classes the effect's class set carries: a table, a ring that
// pushes one element after its write index, a ring of an input's positions
// and a tail sprite that brings its input current. No routine of the effect
// makes a node of them.
#include <string.h>

#include "effects/spell_0150/spell0150.h"

namespace {
void VecRingStk(EgoEvalContext* c) { EgoVecRingStkEvaluate(c); }
void TailSpr(EgoEvalContext* c) { EgoTailSprEvaluate(c); }
}  // namespace

EGO_CLASS(EgoStkClass, "EgoStk", EgoTblClass, ego_slot::StubEmpty, EgoNodeEvaluate);
EGO_CLASS(EgoRingStkClass, "EgoRingStk", EgoStkClass, ego_slot::StubEmpty, EgoNodeEvaluate);
EGO_CLASS(EgoVecRingStkClass, "EgoVecRingStk", EgoRingStkClass, ego_slot::StubEmpty, VecRingStk);
EGO_CLASS(EgoTailSprClass, "EgoTailSpr", EgoCtrlClass, ego_slot::StubEmpty, TailSpr);

void EgoRingStkPush(EgoRingStk* r, const void* value) {
  const bool full = r->count == r->capacity;
  r->flags = static_cast<uint8_t>(full ? r->flags | 1 : r->flags & ~1);
  ++r->writeIndex;
  if (r->writeIndex == static_cast<int16_t>(r->capacity)) r->writeIndex = 0;
  memcpy(r->buffer + static_cast<uint32_t>(r->writeIndex) * r->elementSize, value, 16);
  if (r->flags & 1) {
    ++r->oldestIndex;
    if (r->oldestIndex == r->capacity) r->oldestIndex = 0;
  } else {
    ++r->count;
  }
  r->flags = static_cast<uint8_t>(r->flags & ~2);
}

// Pushes its input's value on every call, changed or not.
void EgoVecRingStkEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  auto* r = static_cast<EgoVecRingStk*>(c->object);
  EgoPull(r->input, c->frame);
  EgoRingStkPush(r, &r->input->value);
}

void EgoTailSprEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (c->changed != 1) return;
  EgoPull(static_cast<EgoTailSpr*>(c->object)->input, c->frame);
}

constinit const EgoClass* const Spell0150Classes[] = {
    &EgoCameraClass, &EgoLzrMvClass, &EgoLzrClass, &EgoStkClass, &EgoRingStkClass, &EgoVecRingStkClass,
    &EgoTailSprClass, nullptr,
};
