// Actor transform and light utilities: taking over an actor's world matrix
// (and giving it back), a matrix from an actor's scale (and three angles),
// the scene's lights doubled for an actor, and a motion start on a
// character slot.
#pragma once

#include <stdint.h>

#include "frame/types.h"

struct ActorSlot {
  int32_t character;   // character id; 255 = empty slot
  int32_t effectWord;  // the effect's
  int32_t motion;      // motion id of the last start
  int32_t result;      // result of the last motion start
  int32_t frame;       // frame counter, cleared by a start
};
static_assert(sizeof(ActorSlot) == 20);

constexpr int32_t kEmptyActorSlot = 255;

// With a matrix: the actor's current world matrix is copied into m and the
// host draws the actor with m from then on (the effect edits m afterwards).
// With null: a battle character (normal actor mode, index below 32) first
// gets its position written back, then the host's own matrix is used again.
void ActorMatrixSaveAt(int position, Mat4* m);
void ActorMatrixSave(Mat4* m);  // the caster

// out = identity with x, y, z of the diagonal = ActorGetScale x 0.001 times
// ActorGetScaleX, ActorGetScaleY, ActorGetScaleZ of the position's actor.
void ActorScaleMatrixAt(int position, Mat4* out);
// The same for the caster, then turned about z by angles[2], x by angles[0]
// and y by angles[1].
void ActorScaleMatrix(Mat4* out, const float angles[3]);

// The four scene light vectors with x, y and z doubled (w unchanged), handed
// to the host to build the light block `out` from them.
void LightVectorDouble(Mat4* out);

// Starts a motion on the slot's character: the result of CharacterStartMotion,
// or 0 for an empty slot (nothing called, nothing changed).
int32_t ActorSlotStartMotion(ActorSlot* slot, int32_t motion);
