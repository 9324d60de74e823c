// Effect 0070: the first target, moved to the field's centre, plays a chain
// of motions while the caster is placed in its frame; a throw line, a
// build-up ring and particles whose flight a per-particle callback of the
// effect drives. The camera program runs in the update routine (word 3),
// the main program in a render pass the effect registers with the host.
#pragma once

#include <stdint.h>

#include "effects/families/flight_particle/flight_particle.h"
#include "ego/ego.h"
#include "frame/ppp_particle.h"

// --- The camera program's task item and data.
struct Spell0070CameraTask : EgoTask {
  int32_t step;
  float speed;
  int32_t frames;
  int32_t angleSpeed;  // per-frame angle step of shots 410 and 400
};
// --- The main program's task item and data.
struct Spell0070MainTask : EgoTask {
  int32_t step;
  float retreatSpeed;  // per-frame move of the caster in -z
  float rise;          // per-frame change of the caster's y
  int32_t frames;
};

extern Spell0070CameraTask Spell0070Camera;
extern Spell0070MainTask Spell0070Main;
void Spell0070CameraProgram(EgoTaskContext* c);
void Spell0070MainProgram(EgoTaskContext* c);

// Nodes the camera program builds and the main program uses.
extern EgoChr FirstTargetChr;
extern EgoIVec FirstTargetRot;
extern EgoStdMat TargetFrame;
extern EgoVec TargetZeroPos;
// Nodes the main program builds and the camera program reads.
extern EgoRtPos2 TargetAnchorPoint;
extern EgoRtPos2 CasterBonePoint;

extern void* Spell0070Package;
// The first target and the caster.
int32_t Spell0070FirstTarget();
// EgoStdMatEvaluate on a matrix node at once with the current stamp.
void Spell0070EvaluateNow(EgoMat* node);

// --- The particle callback (entries 0 to 86 of the callback table).
constexpr int kSpell0070Records = 87;
constexpr int32_t kSpell0070WaitFrames = 114;
using Spell0070ParticleState = FlightParticleState;
extern Spell0070ParticleState Spell0070ParticleStates[kSpell0070Records];
extern int32_t Spell0070ParticleIndex;
extern uint8_t* Spell0070CallbackCursor;
extern PppFlightCallback Spell0070CallbackTable[kSpell0070Records];
void Spell0070ParticleCallback(PppFlightParticle* particle);
// Every entry of the table bound to the callback and every record new.
void Spell0070CallbacksReset();

// The camera's look-at point and look-at goal := point.
void Spell0070CameraPlace(const Vec4& point);
// The camera values ease from where they are to `values` (decay 0: at once).
void Spell0070CameraKey(const float* values, const float* decays);
