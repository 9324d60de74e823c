// Effect 0205's extra actor: made from the extra resource, written into the
// battle context, placed above the first target and given its command list.
#include "effects/spell_0205/spell.h"

#include "frame/fmath.h"
#include "frame/host_table.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/command_list.h"

namespace {

constexpr float kRestAbove = 20.0f;
constexpr float kStartAbove = 50.0f;

// The actor's motions: each started at frame 0; motion 16 for 105 frames,
// 104 to its end, 105 for 10 frames, 106 to its end, then 16 and the end.
constexpr CommandItem kActorList[] = {{-3, 0}, {16, 105}, {-3, 0}, {104, -2}, {-3, 0},
                                      {105, 10}, {-3, 0}, {106, -2}, {-3, 0}, {16, -4}};

}  // namespace

constinit Spell0205WorkRecord Spell0205Work = {};

void* Spell0205Actor() { return Battle.actorObjects[kSpell0205ActorCharacter]; }

void Spell0205ActorScale(Mat4* matrix) { ActorScaleMatrixAt(kSpell0205ActorPosition, matrix); }

void Spell0205ActorSetup() {
  Spell0205WorkRecord& w = Spell0205Work;
  void* actor = Host::ObjectCreate(kSpell0205Resource);
  Host::ExtraResourceBindPart(kSpell0205Resource, kSpell0205ResourcePart);
  // The actor takes the second target's entry; the count grows by one, but
  // never past what the context holds.
  Battle.targetIndices[kSpell0205ActorPosition] = static_cast<uint8_t>(kSpell0205ActorCharacter);
  Battle.actorObjects[kSpell0205ActorCharacter] = actor;
  if (Battle.targetCount < kMaxTargets) Battle.targetCount += 1;
  Host::ActorSetHostDriven(actor, 0);

  // With no first target the actor comes down over the origin, unturned.
  w.rotation = Vec4{};
  w.base = Vec4{};
  if (void* first = BattleContextActorObject(0)) {
    w.rotation = Vec4{0.0f, WrapAngleOnce(ActorFacingAngle(0) + kPi), 0.0f, 0.0f};
    Host::ActorGetPosition(first, &w.base.x, &w.base.y, &w.base.z);
  }
  w.base.y -= kRestAbove;
  w.base.w = 1.0f;
  w.position = w.base;
  w.position.y -= kStartAbove;

  Host::ActorGetMatrix(actor, &w.matrix);
  Host::ActorAttachMatrix(actor, &w.matrix);
  Spell0205ActorScale(&w.matrix);
  Host::MatRotateZ(&w.matrix, &w.matrix, w.rotation.z);
  Host::MatRotateX(&w.matrix, &w.matrix, w.rotation.x);
  Host::MatRotateY(&w.matrix, &w.matrix, w.rotation.y);

  CommandListBind(kActorList);
  GlobalCommandList.mode = kCmdActorSet1;
  GlobalCommandList.object = actor;
}
