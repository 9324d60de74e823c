// The battle context: the caster, the targets the host hands over and their
// actor objects and hit data, named by a small position number (-1 the
// caster, 0 and up the targets in the host's order), with the target
// utilities that work on it.
//
// Sizes: the host hands over up to 32 targets, so the context keeps target
// indices and hit records for 32 positions (a longer list from the host is
// cut at 32); actor objects are kept by character index for indices below
// 48 (an index of 48 or more has no object entry).
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/ppp_records.h"

constexpr int kMaxTargets = 32;
constexpr int kActorTableSize = 48;
constexpr int kCasterPosition = -1;
constexpr uint8_t kNoTarget = 255;

struct BattleHitRecord {
  int32_t first, second, third;  // filled by BattleGetHitCount
  int32_t hitCount;              // its result
  int32_t hitFlags;              // result of BattleGetHitFlags
  int32_t fourth, fifth;         // filled by BattleGetHitFlags
};
static_assert(sizeof(BattleHitRecord) == 28);

struct BattleContext {
  int32_t caster;                          // caster's character index
  int32_t targetCount;                     // number of targets
  uint8_t* targetList;                     // target character indices (the copy below once set up)
  int32_t altActorMode;                    // 1: actor objects from CharacterGetActorAlt
  void* casterObject;
  uint8_t targetIndices[kActorTableSize];  // by position; 255 = no target
  void* actorObjects[kActorTableSize];     // by CHARACTER index
  BattleHitRecord hitRecords[kMaxTargets];  // by position
  int32_t hitTotal;                        // sum of the targets' hit counts
  EffectHandle effectHandle;
};

extern BattleContext Battle;

// Constant lists, each ended by -1.
extern const int32_t LargeTargetKinds[];  // 4232, 4233, 4236, 4227, 4234, 4225, 4209
extern const int32_t PlacementScenes[];   // 0x24a0000, 0x2380000
extern const int32_t KeptScenes[];        // 0x2370000
// 1 when `value` is in a -1 terminated list.
int ListContains(const int32_t* list, int32_t value);

void BattleContextSetup(EffectHandle handle);
void BattleTargetTableBuild(EffectHandle handle, BattleContext* context, const uint8_t* list);
void BattleContextSetupAlt();

// Character index of a position (-1 the caster); 255 for a position outside
// the table.
int BattleContextActorIndex(int position);
// Actor object of a position (-1 the caster's); null when there is none.
void* BattleContextActorObject(int position);
// The caster's actor object.
void* BattleContextCasterObject();
// The first target's actor object, or null when the host named no target.
void* BattleContextFirstTargetObject();
// 1 when an operation on the position uses the character form of a host
// routine (normal actor mode and a character index below 32), 0 when it uses
// the object form.
int BattleUsesCharacterForm(int position);

// Mean position of the targets, w = 1; the origin when there are none.
void BattleTargetsCentre(Vec4* out);
int PlaceAtTargets(Vec4* out);
// The facing an instance takes to look the way an actor does: 3*pi/2 minus
// the actor's yaw, wrapped once (WrapAngleOnce).
float InstanceFacing(void* actor);
// The facing of a direction in the ground plane: 3*pi/2 minus
// atan2(dz, dx), wrapped once.
float DirectionFacing(float dx, float dz);
// InstanceFacing of a position's actor (-1 the caster).
float ActorFacingAngle(int position);
// Shows or hides a position's actor (-1 the caster) in the form of
// BattleUsesCharacterForm.
void PositionSetVisible(int position, int visible);
// Moves a position's actor (-1 the caster) to `at` in the form of
// BattleUsesCharacterForm: a battle character through CharacterSetPosition,
// any other actor through its object, on the ground only (x and z) when the
// host keeps the actor's height fixed.
void ActorMoveTo(int position, const Vec4* at);
void TargetsSetVisible(int visible);
// The body width of a position's character (-1 the caster): the character's
// own in the character form, else the actor's base width times its z scale.
float BattleBodyWidth(int position);
void GroupSetVisible(int visible);
void GroupSetVisibleExceptCaster(int visible);

// Particle-program instance callbacks (the instance's userWord is the
// target's character index).
void HitEventTarget(PppInstance* instance);
void HitEventTargetMode8(PppInstance* instance);
void HitEventAll(PppInstance* instance);

int TargetKindTest(int position);
int ActorKindTest();
int ActorSideTest(int character);

// Moves the caster to `position` (ActorMoveTo of the caster).
void MovedActorSetPosition(const Vec4* position);

// A random order of the hits over the targets: out[k] is the target position
// of hit k. Writes at most `capacity` entries and returns the number written
// (the total hit count when it fits). The plain form holds up to 256 hits.
int TargetOrderShuffleInto(uint8_t* out, int capacity);
int TargetOrderShuffle(uint8_t* out);
