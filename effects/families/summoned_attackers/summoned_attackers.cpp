// The summoned attackers shared by effects 0349 and 0591.
#include "effects/families/summoned_attackers/summoned_attackers.h"

#include <stdlib.h>

#include "effects/families/on_loaded/extra_start.h"
#include "frame/fmath.h"
#include "frame/host_table.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/standard_frame.h"

constinit SummonedWorkArea AttackWork = {};
constinit CommandListState CasterCommands = {};

namespace {

constinit const SummonedAttackersMember* Member = nullptr;
constinit CommandListState AttackerCommands[kAttackers] = {};

constexpr int32_t kFirstAttacker = 32;
constexpr int32_t kGroundProgram = 2;
constexpr int32_t kImpactProgram = 0;
constexpr int32_t kFootBone = 16;
constexpr int32_t kReaction = 14;

constexpr CommandItem kAttackerList[] = {{180, kCmdWaitMotion}, {kCmdNoMotion, kCmdEnd}};

void* AttackerObject(int position) { return BattleContextActorObject(position); }

// The data word of an attack task: four signed bytes.
struct AttackData {
  int8_t delay, attacker, target, slot;
};
// Each byte goes through uint8_t first, because a negative value would otherwise sign-extend over
// the higher bytes. Delay 3, attacker 1, target 1, slot 4 packs to 0x04010103.
uint32_t Pack(AttackData d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(d.delay)) |
         static_cast<uint32_t>(static_cast<uint8_t>(d.attacker)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(d.target)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(d.slot)) << 24;
}
AttackData Unpack(uint32_t w) {
  return AttackData{static_cast<int8_t>(w & 0xff), static_cast<int8_t>((w >> 8) & 0xff),
                    static_cast<int8_t>((w >> 16) & 0xff), static_cast<int8_t>((w >> 24) & 0xff)};
}

// The real target t's actor (the caster's when it has none).
void* RealTargetActor(int t) {
  // The index counts real targets, so it is looked up in the copy kept beside the list; the shift
  // of Battle.targetIndices does not affect it.
  if (t < 0 || t >= AttackWork.realCount) return Battle.casterObject;
  void* actor = Battle.actorObjects[AttackWork.realTargets[t]];
  return actor != nullptr ? actor : Battle.casterObject;
}

// The targets after the third (they have no attacker) take what the third
// takes.
void LaterTargetsHit(int32_t mode) {
  // Runs zero times with three or fewer real targets; with five it hits targets 3 and 4. Reading
  // the kept copy also reaches targets that did not fit into the shifted list.
  for (int t = kAttackers; t < AttackWork.realCount; ++t)
    Host::BattleHit(Battle.caster, AttackWork.realTargets[t], mode);
}

// The user word is a position in the shifted list here and is turned into an actor index on the
// spot, whereas the HitEvent callbacks are given an actor index. SummonedAttackTask has to store
// the kind that fits the callback it picks.
void SummonedHitReaction(PppInstance* p) {
  const int position = p->userWord;
  Host::CharacterPlayHitReaction(BattleContextActorIndex(position), kReaction, 1);
}

// The third target's callbacks, for it and every later target.
void ThirdHit(PppInstance* p) {
  HitEventTarget(p);
  LaterTargetsHit(0);
}
void ThirdHitMode8(PppInstance* p) {
  HitEventTargetMode8(p);
  LaterTargetsHit(8);
}
void ThirdHitReaction(PppInstance* p) {
  SummonedHitReaction(p);
  for (int t = kAttackers; t < AttackWork.realCount; ++t)
    Host::CharacterPlayHitReaction(AttackWork.realTargets[t], kReaction, 1);
}

void SummonedPlaceGroundBurst(PppInstance* p) {
  Vec4 at;
  Host::ActorGetBonePosition(AttackerObject(p->userWord), kFootBone, nullptr, &at);
  at.w = 1.0f;
  // Only x and z follow the foot bone; the height is taken from the caster, half a unit below the
  // stored value.
  at.y = AttackWork.casterPosition.y - 0.5f;
  p->translation = at;
  // Clearing the callback makes the placement happen once, so the burst stays where the foot was
  // and does not follow the motion.
  p->updateCallback = nullptr;
}

// Counts its delay down in its own data word, one per run, and strikes on the run that finds 0: a
// delay of 2 is rewritten to 1, then 0, and the third run acts. It then frees itself, so one task
// makes one strike.
void SummonedAttackTask(TaskNode* node) {
  AttackData d = Unpack(node->data);
  if (d.delay > 0) {
    d.delay = static_cast<int8_t>(d.delay - 1);
    node->data = Pack(d);
    return;
  }
  SummonedWorkArea& w = AttackWork;
  const int p = d.attacker, t = d.target, s = d.slot;
  void* target = RealTargetActor(t);

  // The burst is created before the figure is set down, so its position is left to the callback,
  // which reads the foot bone later.
  PppInstance* g = PppInstanceCreateWithCallback(&w.groundBursts[s], 0.1f, kGroundProgram, 2, 0, nullptr);
  g->updateCallback = &SummonedPlaceGroundBurst;
  g->userWord = p;
  g->angles.y = w.rotation.y;

  // The work arrays are indexed by target and the figure by attacker. The two agree because
  // AttackStart passes the same number for both; keep that if the pairing changes.
  Vec4& at = w.attackerPositions[t];
  ActorPlace(target, &at);
  at.y = Host::ActorGetHeightY(target);
  // One draw decides two things: its low bit picks the half turn of the figure and, for a first
  // strike, also the kind of hit. Even gives a base of pi and the hit reaction, odd gives 0 and
  // the mode 8 hit.
  const int r = rand();
  const float base = (r & 1) == 0 ? kPi : 0.0f;
  CommandListStartCaster(p, &AttackerCommands[t], kAttackerList);
  Vec4& angles = w.attackerAngles[t];
  angles.y = WrapAngleOnce(base + Host::RandomFloatScaled(kPi / 4.0f));
  Mat4& m = w.attackerMatrices[t];
  ActorScaleMatrixAt(p, &m);
  Host::MatRotateZ(&m, &m, angles.z);
  Host::MatRotateX(&m, &m, angles.x);
  Host::MatRotateY(&m, &m, angles.y);
  // Shown only now, when its motion is started and its matrix is turned, since the figures are
  // hidden from creation on.
  Host::ActorSetHidden(AttackerObject(p), 0);

  const bool third = t == kAttackers - 1;
  PppInstanceRoutine hit;
  int32_t user;
  // Slots 3 to 5 are second strikes and take the plain hit whatever the draw was. The third target
  // gets the callbacks that also serve the later targets.
  if (s >= kAttackers) {
    hit = third ? &ThirdHit : &HitEventTarget;
    // Real target t stands at list position t + 3, so target 1 is read from position 4.
    user = BattleContextActorIndex(t + kAttackers);
  } else if ((r & 1) != 0) {
    hit = third ? &ThirdHitMode8 : &HitEventTargetMode8;
    user = BattleContextActorIndex(t + kAttackers);
  } else {
    hit = third ? &ThirdHitReaction : &SummonedHitReaction;
    user = t + kAttackers;
  }
  PppInstance* i =
      StrikeCreate(&w.impacts[s], (1.0f + Host::RandomFloatScaled(0.2f)) * 0.13f, kImpactProgram, 6, 0, hit);
  Vec4 hit_at;
  ActorPlace(target, &hit_at);
  hit_at.y = Host::ActorGetHeightY(target) - 10.0f;
  i->translation = hit_at;
  i->angles.y = w.rotation.y;
  i->userWord = user;
  InstanceCues(i, &w.cues[s], Member->impactCues);
  // Counted down only after the impact exists; until then the timeline cannot end and release the
  // figure in use.
  w.attacksPending -= 1;
  TaskFree(node);
}

void SummonedAttackersRelease() {
  // All figures are hidden and restored before the model they were created from is released.
  for (int k = 0; k < kAttackers; ++k) Host::ActorSetHidden(AttackerObject(k), 1);
  for (int k = 0; k < kAttackers; ++k) Host::ActorRestore(AttackerObject(k));
  Host::ExtraResourceReleasePart(kSummonedModel, 1);
  Host::ExtraResourceRelease(kSummonedModel, 0);
}

// Runs the script and the command lists, then moves the figures. It ends only when the script and
// the caster's list are over and no attack is pending; setting done is what the end watch task
// waits for. The script runs first, so attacks it schedules in this run are already counted by the
// test below.
void SummonedTimelineTask(TaskNode* node) {
  SummonedWorkArea& w = AttackWork;
  const int script = ScriptVmRunGlobal();
  const int list = CommandListStep(&CasterCommands);
  for (CommandListState& a : AttackerCommands) CommandListStep(&a);
  for (int k = 0; k < kAttackers; ++k) {
    // The attack task builds only scale and rotation; the position is written into the matrix here
    // on every run.
    MatTranslationSetW(&w.attackerMatrices[k], w.attackerPositions[k], w.attackerPositions[k].w);
  }
  if (script == 1 && list == 1 && w.attacksPending == 0) {
    w.done = 1;
    SummonedAttackersRelease();
    TaskFree(node);
  }
}

void SummonedEndWatchTask(TaskNode*) { StandardEndWatchFor(AttackWork.done); }

// Every real target moves up by three positions (as many as the list holds);
// all of them are kept beside it.
void TargetListExtend() {
  SummonedWorkArea& w = AttackWork;
  const int n = Battle.targetCount < kMaxTargets ? Battle.targetCount : kMaxTargets;
  w.realCount = n;
  for (int t = 0; t < n; ++t) w.realTargets[t] = Battle.targetIndices[t];
  const int shifted = n < kShiftedTargets ? n : kShiftedTargets;
  // Copies from the last target down because source and destination overlap. With four targets,
  // going upwards would write target 0 into position 3 before target 3 had been read from it.
  for (int t = shifted - 1; t >= 0; --t) Battle.targetIndices[t + kAttackers] = Battle.targetIndices[t];
  Battle.targetCount = shifted + kAttackers;
}

void SummonedSceneSetup() {
  SummonedWorkArea& w = AttackWork;
  w.rotation = Vec4{0.0f, InstanceFacing(Battle.casterObject), 0.0f, 0.0f};
  ActorPlace(Battle.casterObject, &w.casterPosition);
  w.casterPosition.y = Host::ActorGetHeightY(Battle.casterObject);
  w.done = 0;
  w.attacksPending = 0;
  // The timeline steps these lists from its first run, possibly before anything has started them,
  // so they begin as ended.
  CasterCommands.ended = 1;
  for (CommandListState& a : AttackerCommands) a.ended = 1;
}

}  // namespace

int SummonedStart(EffectHandle handle) { return StartWithExtras(handle, &kSummonedModel, 1); }

void SummonedOnLoaded(const SummonedAttackersMember* member) {
  // The order matters: the attack tasks read Member, the list must be shifted before the script's
  // creation native overwrites positions 0 to 2, and the pending count must be zeroed before
  // attacks are scheduled.
  Member = member;
  TargetListExtend();
  SummonedSceneSetup();
  ScriptStart(&GlobalScript, member->script);
  Host::SceneFlagsSet(4);
  TaskStart(&SummonedTimelineTask, 0, 1);
  TaskStart(&SummonedEndWatchTask, 0, 2);
}

int SummonedCreateAttackers(ScriptContext*) {
  SummonedWorkArea& w = AttackWork;
  for (int k = 0; k < kAttackers; ++k) {
    void* object = Host::ObjectCreate(kSummonedModel);
    Host::ExtraResourceBindPart(kSummonedModel, 1);
    // Takes the positions the shift has freed. The second loop and AttackerObject find the figures
    // through them, so both tables are filled first.
    Battle.targetIndices[k] = static_cast<uint8_t>(kFirstAttacker + k);
    Battle.actorObjects[kFirstAttacker + k] = object;
    Host::ActorSetHostDriven(object, 0);
  }
  for (int k = 0; k < kAttackers; ++k) {
    ActorMatrixSaveAt(k, &w.attackerMatrices[k]);
    w.attackerAngles[k] = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
    // The w of 1 is copied into the matrix by the timeline along with the position.
    w.attackerPositions[k] = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    Host::ActorSetHidden(AttackerObject(k), 1);
  }
  return 0;
}

namespace {
void AttackStart(int t, int32_t delay, int slot) {
  const uint32_t data = Pack({static_cast<int8_t>(delay), static_cast<int8_t>(t), static_cast<int8_t>(t),
                              static_cast<int8_t>(slot)});
  // Counts only tasks that really started: one that failed would never count itself down, and the
  // timeline would wait for ever.
  if (TaskStart(&SummonedAttackTask, data, 1) != nullptr) AttackWork.attacksPending += 1;
}
}  // namespace

int SummonedScheduleAttacks(ScriptContext*) {
  const int n = AttackWork.realCount < kAttackers ? AttackWork.realCount : kAttackers;
  for (int t = 0; t < n; ++t) {
    // Target 1 is struck after 10 to 15 frames from slot 1 and after 40 to 45 from slot 4. The
    // longest delay is 20 + 30 + 5 = 55, which fits the signed byte it is packed into; longer
    // timings must stay within 127.
    AttackStart(t, 10 * t + rand() % 6, t);
    AttackStart(t, 10 * t + 30 + rand() % 6, t + kAttackers);
  }
  return 0;
}
