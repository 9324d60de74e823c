/*
 * Passes matrices, scales, lights and motion starts between an effect and the host, finding actors
 * by battle position or by slot; the caster versions reuse the general ones.
 */
#include "fxlib/actor_utils.h"

#include "frame/host_table.h"
#include "fxlib/battle_context.h"

void ActorMatrixSaveAt(int position, Mat4* m) {
  void* actor = BattleContextActorObject(position);
  if (m != nullptr) {
    // Must precede the attach below, after which the host draws from m itself, so m has to outlive
    // its use there.
    Host::ActorGetMatrix(actor, m);
  } else {
    const int character = BattleContextActorIndex(position);
    if (Battle.altActorMode == 0 && character < 32) {
      Vec4 p;
      Host::CharacterGetPosition(character, &p);
      Host::CharacterSetPosition(character, &p);
    }
  }
  Host::ActorAttachMatrix(actor, m);
}

void ActorMatrixSave(Mat4* m) { ActorMatrixSaveAt(kCasterPosition, m); }

void ActorScaleMatrixAt(int position, Mat4* out) {
  void* actor = BattleContextActorObject(position);
  Host::MatIdentity(out);
  // A host scale of 1000 gives s = 1.0; an x scale of 2 then makes m[0] 2.0.
  const float s = Host::ActorGetScale(actor) * 0.001f;
  out->m[0] = s;
  out->m[5] = s;
  out->m[10] = s;
  out->m[0] *= Host::ActorGetScaleX(actor);
  out->m[5] *= Host::ActorGetScaleY(actor);
  out->m[10] *= Host::ActorGetScaleZ(actor);
}

void ActorScaleMatrix(Mat4* out, const float angles[3]) {
  ActorScaleMatrixAt(kCasterPosition, out);
  // Each turn works in place on the previous result, so the order z, x, y matters.
  Host::MatRotateZ(out, out, angles[2]);
  Host::MatRotateX(out, out, angles[0]);
  Host::MatRotateY(out, out, angles[1]);
}

void LightVectorDouble(Mat4* out) {
  Vec4 v[4];
  for (int i = 0; i < 4; ++i) {
    Host::SceneLightVectorGet(i, &v[i]);
    // Only the local copies are doubled.
    v[i].x *= 2.0f;
    v[i].y *= 2.0f;
    v[i].z *= 2.0f;
  }
  Host::ActorLightVectorsSet(out, &v[0], &v[1], &v[2], &v[3]);
}

int32_t ActorSlotStartMotion(ActorSlot* slot, int32_t motion) {
  if (slot->character == kEmptyActorSlot) return 0;
  slot->frame = 0;
  slot->motion = motion;
  slot->result = Host::CharacterStartMotion(slot->character, motion);
  return slot->result;
}
