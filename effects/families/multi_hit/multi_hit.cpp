// The multi-hit Ego effect program.
#include "effects/families/multi_hit/multi_hit.h"

#include <type_traits>

#include "frame/host_table.h"

constinit MultiHitTask<MultiHitSlotOne> MultiHitMainTaskOne = {};
constinit MultiHitTask<MultiHitSlotTwo> MultiHitMainTaskTwo = {};
constinit ego_member::Targets MultiHitTargets = {};
constinit EgoWorkBuffer<0x100000> MultiHitWork = {};

namespace {

template <class Slot>
constexpr bool kTwoParticle = std::is_same_v<Slot, MultiHitSlotTwo>;

// r - 0.99 for the host's r in [1, 2).
float Draw() { return Host::RandomFloat() - 0.99f; }

using ego_member::SetBackgroundTargets;

// The slots' program of a layout, as the family names it.
template <class Slot>
constexpr EgoTaskProgram kSlotProgram = kTwoParticle<Slot> ? &MultiHitSlotProgramTwo : &MultiHitSlotProgramOne;

template <class Slot>
void SlotStart(Slot* s, EgoChr* target, float size) {
  const MultiHitSlotVariant& v = MultiHitThisMember.slot;
  EgoTaskInsert(&EgoFirstTaskList, &s->item, kSlotProgram<Slot>, s);

  EgoVecInit(&s->position, &SceneRoot);
  Host::ActorGetPointPosition(target->object, kMultiHitPoint, &s->position.value);
  s->position.value.w = 1.0f;
  EgoVecInit(&s->scale, &SceneRoot);
  EgoStdMatInit({&s->matrix, &SceneRoot, &EgoRootMatrix, &s->position, &EgoRootRotation, &s->scale});

  bool large = false;
  if (v.largeTest) {
    large = CharacterIsLarge(target->character) != 0;
    if (!large) {
      s->position.value.y = Host::ActorGetHeightY(target->object) - 0.2f;
    } else if (v.largeYDraw) {
      s->position.value.y += Draw() * 20.0f - 10.0f;
    }
  }
  s->scale.value = Vec4{1.0f, 1.0f, 1.0f, (large ? v.kLarge : v.k) * size};

  EgoNdPartCreate(&s->particle, &s->matrix, large ? v.programLarge : v.program);

  EgoSeCreateStarted(&s->sound, &EgoRootMatrix, &s->position, 0);
  if (v.hitAtStart) Host::BattleHit(EgoCasterId, target->character, kMultiHitMode);

  const float j = v.jitter;
  s->position.value.x += Draw() * 2.0f * j - j;
  if (v.yJitter) s->position.value.y += Draw() * 4.0f - 2.0f;
  s->position.value.z += Draw() * 2.0f * j - j;

  s->target = target;
  s->time = 0.0f;
  s->state = 0;
  s->size = size;
}

// The burst of the two-particle members at the hit moment: above the slot's
// point, a third of the size, particle program 0.
void StartBurst(MultiHitSlotTwo* s) {
  EgoVecInit(&s->burstPosition, &SceneRoot);
  Host::VecCopy(&s->burstPosition.value, &s->position.value);
  s->burstPosition.value.y += CharacterIsLarge(s->target->character) != 0 ? 20.0f : 4.0f;
  EgoScaleCreate(&s->burstScale, s->size * 0.3f * 0.8f);
  EgoStdMatInit({&s->burstMatrix, &SceneRoot, &EgoRootMatrix, &s->burstPosition, &EgoRootRotation, &s->burstScale});
  EgoNdPartCreate(&s->burstParticle, &s->burstMatrix, 0);
}

template <class Slot>
bool ParticlesFinished(const Slot* s) {
  if (!(s->particle.flags & kEgoPartReleased)) return false;
  if constexpr (kTwoParticle<Slot>) {
    if (MultiHitThisMember.slot.burst && !(s->burstParticle.flags & kEgoPartReleased)) return false;
  }
  return true;
}

template <class Slot>
void FreeSlot(Slot* s) {
  EgoNodeDetach(&s->position);
  EgoNodeDetach(&s->scale);
  EgoNodeDetach(&s->matrix);
  EgoNodeDetach(&s->sound);
  if constexpr (kTwoParticle<Slot>) {
    if (MultiHitThisMember.slot.burst) {
      EgoNodeDetach(&s->burstPosition);
      EgoNodeDetach(&s->burstScale);
      EgoNodeDetach(&s->burstMatrix);
    }
  }
  EgoTaskUnlink(&s->item);
  s->state = kMultiHitSlotFree;
}

template <class Slot>
void SlotProgram(EgoTaskContext* c) {
  Slot* s = static_cast<Slot*>(c->data);
  const MultiHitSlotVariant& v = MultiHitThisMember.slot;
  s->time += EgoProgramTick;
  // Members that report the hit at the start wait for the particle in state 0.
  const int32_t waiting = v.hitAtStart ? 0 : 1;
  if (s->state == waiting) {
    if (ParticlesFinished(s)) FreeSlot(s);
  } else if (s->state == 0) {
    if (s->time >= v.hitTime) {
      if constexpr (kTwoParticle<Slot>) {
        if (v.burst) StartBurst(s);
      }
      Host::BattleHit(EgoCasterId, s->target->character, kMultiHitMode);
      s->state = 1;
    }
  }
}

template <class Slot>
void ComputeWeights(MultiHitTask<Slot>* t, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    t->weight[i] = static_cast<float>(t->hits[i]) / static_cast<float>(t->remaining);
}

// What follows the last hit (or stands in for it when the host deals none).
template <class Slot>
void AfterLastHit(MultiHitTask<Slot>* t) {
  const MultiHitMember& m = MultiHitThisMember;
  if (m.motion != kMultiHitNoMotion) Host::CharacterStartMotion(EgoCasterId, m.motion);
  if (m.dims) {
    t->step = 12;
    t->frame = 0;
  } else {
    t->step = EgoProgramEnd;
  }
}

// Step 0: the target group, and the screen dimmed for members that dim it.
void Begin(ego_member::Targets* g) {
  const MultiHitMember& m = MultiHitThisMember;
  ego_member::TargetsInit(g, &SceneRoot, EgoEffectHandle, 0, 1);
  if (m.dims) {
    EgoBgValStatic.cls = &EgoBgValClass;
    EgoBgValInit({&EgoBgValStatic, &ScreenRoot});
    SetBackgroundTargets(m.dim);
    EgoBgValFade(0.1f);
  }
}

// Each target's hits as the host counts them, and their total.
template <class Slot>
void CountHits(MultiHitTask<Slot>* t, ego_member::Targets& g) {
  t->remaining = 0;
  for (int32_t i = 0; i < g.count; ++i) {
    int32_t scratch = 0;
    const int32_t n = Host::BattleGetHitCount(EgoCasterId, g.Record(i).character, &scratch, &scratch, &scratch);
    // A negative count deals no hit (it would keep the total from ever reaching 0).
    t->hits[i] = n > 0 ? n : 0;
    t->remaining += t->hits[i];
  }
}

// The target of the next hit: a draw against the targets' weights, the last
// target taking what the others leave.
template <class Slot>
int32_t ChooseTarget(const MultiHitTask<Slot>* t, int32_t count) {
  float r = Draw();
  for (int32_t i = 0; i < count - 1; ++i) {
    if (t->weight[i] > r) return i;
    r -= t->weight[i];
  }
  return count - 1;
}

// Step 11: once the reload has run out and the next slot is free, a hit's
// slot started on a target chosen by weight at a drawn size; the weights
// follow the hits left, or the effect closes after the last.
template <class Slot>
void DealNextHit(MultiHitTask<Slot>* t, ego_member::Targets& g) {
  const int32_t wait = t->reload;
  t->reload = wait - 1;
  Slot* slot = &t->slots[t->remaining % kMultiHitSlots];
  if (wait > 0 || slot->state != kMultiHitSlotFree) return;
  const int32_t count = g.count;
  const int32_t chosen = ChooseTarget(t, count);
  const float size = Draw() * 0.4f + 0.8f;
  SlotStart(slot, &g.Record(chosen), size);
  t->remaining -= 1;
  if (t->remaining > 0) {
    t->hits[chosen] -= 1;
    t->reload = MultiHitThisMember.reload;
    ComputeWeights(t, count);
  } else {
    AfterLastHit(t);
  }
}

template <class Slot>
void MainProgram(EgoTaskContext* c) {
  auto* t = static_cast<MultiHitTask<Slot>*>(c->data);
  const MultiHitMember& m = MultiHitThisMember;
  ego_member::Targets& g = MultiHitTargets;
  // The per-target arrays have a place for every target the group holds.
  static_assert(sizeof(t->hits) / sizeof(t->hits[0]) == ego_member::kTargets);
  switch (t->step) {
    case 0:
      Begin(&g);
      t->step = 10;
      [[fallthrough]];
    case 10:
      CountHits(t, g);
      for (int32_t i = 0; i < kMultiHitSlots; ++i) t->slots[i].state = kMultiHitSlotFree;
      if (t->remaining == 0) {
        // No hit to deal: no weights to compute (they would divide by 0);
        // the effect closes as after its last hit.
        for (float& w : t->weight) w = 0.0f;
        AfterLastHit(t);
        break;
      }
      ComputeWeights(t, g.count);
      t->step = 11;
      t->reload = 0;
      [[fallthrough]];
    case 11:
      DealNextHit(t, g);
      break;
    case 12:
      if (t->frame < m.restoreFrames) break;
      SetBackgroundTargets(1.0f);
      EgoBgValFadeOut(0.05f, 1.0f);
      t->step = EgoProgramEnd;
      break;
    case EgoProgramEnd:
      if (m.motion != kMultiHitNoMotion) {
        if (Host::CharacterMotionDone(EgoCasterId) == 0) break;
        Host::CharacterSetState(EgoCasterId, 0);
      }
      EgoTaskUnlink(t);
      break;
    default:
      break;
  }
  t->frame += 1;
}

}  // namespace

void MultiHitProgramOne(EgoTaskContext* c) { MainProgram<MultiHitSlotOne>(c); }
void MultiHitProgramTwo(EgoTaskContext* c) { MainProgram<MultiHitSlotTwo>(c); }
void MultiHitSlotProgramOne(EgoTaskContext* c) { SlotProgram<MultiHitSlotOne>(c); }
void MultiHitSlotProgramTwo(EgoTaskContext* c) { SlotProgram<MultiHitSlotTwo>(c); }
void MultiHitSlotStart(MultiHitSlotOne* slot, EgoChr* target, float size) { SlotStart(slot, target, size); }
void MultiHitSlotStart(MultiHitSlotTwo* slot, EgoChr* target, float size) { SlotStart(slot, target, size); }
