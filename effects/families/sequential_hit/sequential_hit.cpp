// The per-target sequential Ego effect program.
#include "effects/families/sequential_hit/sequential_hit.h"

#include "frame/host_table.h"

constinit SequentialHitTask<ego_member::kTargets> SequentialHitMainTask = {};
constinit SequentialHitTask<kEgoGroupListRecords> SequentialHitListTask = {};
constinit ego_member::Targets SequentialHitTargets = {};
constinit EgoTgts64 SequentialHitListed = {};
constinit EgoWorkBuffer<0x100000> SequentialHitWork = {};

namespace {

constexpr int32_t kStepHit = 12;      // AfterStart: the hit of the target just started
constexpr int32_t kStepRestore = 13;  // AfterStart: the wait for the restore

using ego_member::SetBackgroundTargets;

float Clamped(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// spell_0007's lift by the character's kind.
float KindLift(int32_t kind) {
  switch (kind) {
    case 12290: return 4.0f;
    case 12291: return -3.0f;
    case 12294: return 5.0f;
    case 12295: return 2.5f;
    default: return 0.0f;
  }
}

// Where a member's visit goes after its last target.
int32_t AfterVisit() {
  const SequentialHitMember& m = SequentialHitThisMember;
  if (!m.dims) return EgoProgramEnd;
  // Step 12 has two meanings: with AfterStart it is the hit, so those members wait for the restore
  // in 13, while for the others 12 falls through to the same wait.
  return m.report == SequentialHitReport::AfterStart ? kStepRestore : 12;
}

// The nodes are built in the order they depend on each other: position and scale first, then the
// matrix that takes both, then the particle and sound placed by that matrix. The caller advances
// the target index.
void StartTarget(SequentialHitNodes* n, EgoChr* chr) {
  const SequentialHitMember& m = SequentialHitThisMember;
  if (m.report == SequentialHitReport::AtStart) Host::BattleHit(EgoEffectHandle, chr->character, 0);

  // Only Point uses the member's scale as it stands; the other two positions replace it with one
  // taken from the body width.
  float k = m.k;
  switch (m.position) {
    case SequentialHitPosition::Point:
      EgoVecInit(&n->position, &SceneRoot);
      Host::ActorGetPointPosition(chr->object, kSequentialHitPoint, &n->position.value);
      n->position.value.w = 1.0f;
      break;
    case SequentialHitPosition::RefRaised: {
      EgoVecInit(&n->position, &SceneRoot);
      const float w = Clamped(Host::CharacterGetBodyWidth(chr->character), 1.0f, 18.0f);
      Host::CharacterGetRefPosition(chr->character, &n->position.value);
      const int32_t kind = Host::CharacterGetKind(chr->character);
      // A width of 10 raises y by 10 * 10.5 / 5 = 21 plus the lift. Kind 12291 thus ends 18 higher
      // with scale 0.056, and a kind without a lift 21 higher with scale 0.08.
      n->position.value.y += w * 10.5f / 5.0f + KindLift(kind);
      k = w * (kind == 12291 ? 0.0056f : 0.008f);
      break;
    }
    case SequentialHitPosition::Follow:
      EgoChrPos2Init({&n->position, &SceneRoot, chr});
      n->position.mode = kEgoChrPos2Alt;
      n->position.offset[0] = 0.0f;
      n->position.offset[1] = -3.7f;
      n->position.offset[2] = 0.0f;
      break;
  }

  // Width 10 gives 1.35; a width of 30 is cut to 20 and gives 2.7.
  if (m.position == SequentialHitPosition::Follow)
    k = Clamped(Host::CharacterGetBodyWidth(chr->character), 1.0f, 20.0f) * 0.135f;
  EgoScaleCreate(&n->scale, k);
  EgoStdMatInit({&n->matrix, &SceneRoot, &EgoRootMatrix, &n->position, &EgoRootRotation, &n->scale});
  n->matrix.order = 1;
  EgoNdPartCreate(&n->particle, &n->matrix, 0);
  EgoSeCreateStarted(&n->sound, &n->matrix, &EgoRootPosition, 0);
}

// The two groups: the targets, and the characters of the host's list.
void InitGroup(ego_member::Targets* g) { ego_member::TargetsInit(g, &SceneRoot, EgoEffectHandle, 0, 0); }
void InitGroup(EgoTgts64* g) {
  g->cls = &EgoTgtsClass;
  EgoTgtsInitList({g, &SceneRoot, EgoEffectHandle, 0, 1});
}
EgoChr& RecordOf(ego_member::Targets* g, int32_t i) { return g->Record(i); }
EgoChr& RecordOf(EgoTgts64* g, int32_t i) { return g->records[i]; }
// The pointer only selects the overload and is not read, which lets the static_assert in Program
// pass null.
constexpr int32_t Places(const ego_member::Targets*) { return ego_member::kTargets; }
constexpr int32_t Places(const EgoTgts64*) { return kEgoGroupListRecords; }

template <int N, class Group>
void Program(EgoTaskContext* c, Group* g) {
  // The group never holds more characters than the task has node sets.
  static_assert(Places(static_cast<Group*>(nullptr)) == N);
  const SequentialHitMember& m = SequentialHitThisMember;
  // SequentialHitStartForm pairs each program with the task of the same N. If they were crossed,
  // the 64-place program could index past the smaller task's nodes.
  auto* t = static_cast<SequentialHitTask<N>*>(c->data);
  t->counter += 1;
  switch (t->step) {
    case 0:
      InitGroup(g);
      if (m.dims) {
        EgoBgValStatic.cls = &EgoBgValClass;
        EgoBgValInit({&EgoBgValStatic, &ScreenRoot});
        SetBackgroundTargets(0.5f);
        EgoBgValFade(0.1f);
      }
      t->step = 10;
      [[fallthrough]];
    case 10:
      t->step = 11;
      // This replaces the count made so far, and the fall-through tests it at once: a start value
      // above the interval starts the first target in this same call.
      t->counter = m.start;
      t->next = 0;
      [[fallthrough]];
    case 11:
      // An empty group has no target to start: the visit is over at once.
      if (t->next >= g->count) {
        t->step = AfterVisit();
        break;
      }
      // After a start the counter is seen here as 2, 4, 6 and so on, so an interval of 10 lets the
      // next target start on the sixth call, at 12.
      if (t->counter <= m.interval) break;
      StartTarget(&t->nodes[t->next], &RecordOf(g, t->next));
      if (m.report == SequentialHitReport::AfterStart) {
        t->step = kStepHit;
      } else {
        // With no hit outstanding the index moves on at once. AfterStart leaves it in place,
        // because the hit step still needs it to find the character.
        t->next += 1;
        if (t->next >= g->count) t->step = AfterVisit();
      }
      t->counter = 0;
      break;
    case kStepHit:
      if (m.report == SequentialHitReport::AfterStart) {
        // The first value above 20 is 22, on the eleventh call after the start. The counter is not
        // reset by the hit, so the interval to the next target also runs from the last start.
        if (t->counter <= kSequentialHitDelay) break;
        Host::BattleHit(EgoCasterId, RecordOf(g, t->next).character, 0);
        t->next += 1;
        t->step = t->next >= g->count ? kStepRestore : 11;
        break;
      }
      [[fallthrough]];
    case kStepRestore:
      // The wait goes on from the same counter: after a last start it passes at 82, the 41st call,
      // and any delay before a hit is part of it.
      if (t->counter <= kSequentialHitRestore) break;
      SetBackgroundTargets(1.0f);
      EgoBgValFadeOut(0.025f, 1.0f);
      // The task is unlinked on the next call, not in this one.
      t->step = EgoProgramEnd;
      break;
    case EgoProgramEnd:
      EgoTaskUnlink(t);
      break;
    default:
      break;
  }
  t->counter += 1;
}

}  // namespace

void SequentialHitProgram(EgoTaskContext* c) { Program<ego_member::kTargets>(c, &SequentialHitTargets); }
void SequentialHitListProgram(EgoTaskContext* c) { Program<kEgoGroupListRecords>(c, &SequentialHitListed); }
