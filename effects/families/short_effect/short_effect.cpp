// The short Ego effect programs.
#include "effects/families/short_effect/short_effect.h"

#include "frame/host_table.h"

// Runs three kinds of effect around one point of a character, chosen by the member's form.
// ShortEffectStart sets up a point hit or a first-target burst directly, each as a task whose
// program adds up EgoProgramTick until its hits are due; the visit goes through the standard start
// instead, and its main program starts one burst per listed character. PointBurstProgram serves
// both kinds of burst and looks at the form only to choose whom to hit. The records are static, so
// starting a task also resets its time and progress.
constinit const float PointBurstTimes[kPointBurstParticles] = {0.0f, 0.3f, 0.35f, 0.5f};

constinit PointHitTask PointHitMainTask = {};
constinit PointBurstTask PointBurstMainTask = {};
constinit PointBurstVisitTask PointBurstVisitMainTask = {};
constinit PointBurstTask PointBursts[kPointBurstRecords] = {};
constinit EgoSe PointBurstSounds[kPointBurstRecords] = {};
constinit EgoTgts64 PointBurstGroup = {};
constinit EgoChr ShortEffectChr = {};
constinit EgoSe ShortEffectSounds[2] = {};

namespace {

constexpr int32_t kAllTargets = -5;
// The visit's counter gains 2 per call, so after a burst it passes 25 at the thirteenth call, when
// it reads 26.
constexpr int32_t kVisitInterval = 25;  // half frames between two bursts of the visit

// r - 1 for the host's r in [1, 2).
float Draw() { return Host::RandomFloat() - 1.0f; }

// The base point: point 17 of a character's object, w = 1.0.
void SetBase(EgoVec* base, void* object) {
  EgoVecInit(base, &SceneRoot);
  Host::ActorGetPointPosition(object, kShortEffectPoint, &base->value);
  base->value.w = 1.0f;
}

void FirstTargetChr() {
  ShortEffectChr.cls = &EgoChrClass;
  EgoChrInit({&ShortEffectChr, &SceneRoot, static_cast<int32_t>(EgoTargetIds[0]), 0});
}

}  // namespace

int ShortEffectStart(EffectHandle handle) {
  const ShortEffectMember& m = ShortEffectThisMember;
  // The visit's main task runs from the standard start.
  if (m.form == ShortEffectForm::Visit) return EgoStandardStartWith(handle, ShortEffectVisitStartForm(m));
  ego_member::StartResources(handle, m.package, m.table, m.workBuffer, m.workSize, m.programSetItem, true);
  if (m.form == ShortEffectForm::PointBurst) {
    PointBurstSetup();
  } else {
    PointHitSetup();
  }
  return 0;
}

// --- The point hit.
void PointHitSetup() {
  const ShortEffectMember& m = ShortEffectThisMember;
  PointHitTask& t = PointHitMainTask;
  EgoTaskInsert(&EgoFirstTaskList, &t.item, &PointHitProgram, &t);
  t.step = 0;
  t.time = 0.0f;
  FirstTargetChr();
  SetBase(&t.position, ShortEffectChr.object);
  EgoScaleCreate(&t.scale, m.k);
  // Built from the position and scale above, and itself used by the particle and both sounds,
  // hence the order.
  EgoStdMatInit({&t.matrix, &SceneRoot, &EgoRootMatrix, &t.position, &EgoRootRotation, &t.scale});
  EgoNdPartCreate(&t.particle, &t.matrix, 0);
  EgoSeCreateStarted(&ShortEffectSounds[0], &t.matrix, &EgoRootPosition, 0);
  EgoSeCreateStarted(&ShortEffectSounds[1], &t.matrix, &EgoRootPosition, 1);
}

void PointHitProgram(EgoTaskContext* c) {
  PointHitTask* t = static_cast<PointHitTask*>(c->data);
  t->time += EgoProgramTick;
  if (t->step == 0 && t->time >= ShortEffectThisMember.hitTime) {
    Host::BattleHit(EgoCasterId, kAllTargets, 0);
    t->step = 1;
    EgoTaskUnlink(&t->item);
  }
}

// --- The point burst.
void PointBurstSetup() {
  PointBurstTask& t = PointBurstMainTask;
  EgoTaskInsert(&EgoFirstTaskList, &t.item, &PointBurstProgram, &t);
  FirstTargetChr();
  SetBase(&t.base, ShortEffectChr.object);
  EgoSeCreateStarted(&ShortEffectSounds[0], &EgoRootMatrix, &t.base, 0);
  EgoSeCreateStarted(&ShortEffectSounds[1], &EgoRootMatrix, &t.base, 1);
  t.time = 0.0f;
  t.index = 0;
}

void PointBurstProgram(EgoTaskContext* c) {
  PointBurstTask* t = static_cast<PointBurstTask*>(c->data);
  t->time += EgoProgramTick;
  const int32_t i = t->index;
  // At most one particle starts per call, and the times must ascend: if a tick passes both 0.3 and
  // 0.35, the third particle waits for the next call. The index is tested first to keep the table
  // read in bounds.
  if (i >= kPointBurstParticles || t->time < PointBurstTimes[i]) return;
  // The visit hits its own character once, at 0.35 s; the other form hits all targets twice, at
  // 0.35 s and 0.5 s.
  if (ShortEffectThisMember.form == ShortEffectForm::Visit) {
    if (i == 2) Host::BattleHit(EgoCasterId, PointBurstGroup.records[t->target].character, 0);
  } else if (i >= 2) {
    Host::BattleHit(EgoCasterId, kAllTargets, 0);
  }

  EgoVec* p = &t->positions[i];
  EgoVecInit(p, &SceneRoot);
  Host::VecCopy(&p->value, &t->base.value);
  // With Draw in [0, 1), x and z move by -4 up to 4 and y by 2.5 down to -4.5; a draw of 0.25
  // gives -2 in x and 0.75 in y. The base stays unchanged for the next particle.
  p->value.x += Draw() * 8.0f - 4.0f;
  p->value.y += 2.5f - Draw() * 7.0f;
  p->value.z += Draw() * 8.0f - 4.0f;
  p->value.w = 1.0f;
  EgoVec* s = &t->scales[i];
  EgoScaleCreate(s, Draw() * 0.6f + 0.9f);
  EgoStdMatInit({&t->matrices[i], &SceneRoot, &EgoRootMatrix, p, &EgoRootRotation, s});
  EgoNdPartCreate(&t->particles[i], &t->matrices[i], 0);

  t->index = i + 1;
  if (t->index >= kPointBurstParticles) EgoTaskUnlink(&t->item);
}

// --- The visit of the listed characters.
void PointBurstTaskStart(PointBurstTask* burst, int32_t groupIndex) {
  EgoTaskInsert(&EgoFirstTaskList, &burst->item, &PointBurstProgram, burst);
  SetBase(&burst->base, PointBurstGroup.records[groupIndex].object);
  EgoSeCreateStarted(&PointBurstSounds[groupIndex], &EgoRootMatrix, &burst->base, 0);
  burst->target = groupIndex;
  burst->time = 0.0f;
  burst->index = 0;
}

void PointBurstVisitProgram(EgoTaskContext* c) {
  PointBurstVisitTask* t = static_cast<PointBurstVisitTask*>(c->data);
  EgoTgts64& g = PointBurstGroup;
  // The group never holds more characters than there are burst records.
  static_assert(sizeof(g.records) / sizeof(g.records[0]) == kPointBurstRecords);
  t->counter += 1;
  switch (t->step) {
    case 0:
      g.cls = &EgoTgtsClass;
      EgoTgtsInitList({&g, &SceneRoot, EgoEffectHandle, 0, 1});
      t->step = 10;
      [[fallthrough]];
    case 10:
      // Set to the interval so that the first burst comes in the second call: 25 fails the test
      // now, and two increments make it 27 by then.
      t->counter = kVisitInterval;
      t->index = 0;
      t->step = 11;
      [[fallthrough]];
    case 11:
      // An empty list has no character for a burst: the visit is over at once.
      if (t->index >= g.count) {
        t->step = EgoProgramEnd;
        break;
      }
      if (t->counter <= kVisitInterval) break;
      PointBurstTaskStart(&PointBursts[t->index], t->index);
      t->index += 1;
      t->counter = 0;
      // The last burst has only started here; it runs on in its own task, and this one unlinks
      // itself in the next call.
      if (t->index >= g.count) t->step = EgoProgramEnd;
      break;
    case EgoProgramEnd:
      EgoTaskUnlink(t);
      break;
    default:
      break;
  }
  t->counter += 1;
}
