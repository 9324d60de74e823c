// Effect 0597's per-particle routine and its table of 256 entries, of which
// the start binds the first 87. No particle node of the effect is given the
// table, so the host never calls the routine during a playthrough.
#pragma once

#include <stdint.h>

#include "effects/families/flight_particle/flight_particle.h"

constexpr int kSpell0597Records = 87;
constexpr int kSpell0597TableSize = 256;
constexpr uint16_t kSpell0597WaitFrames = 108;

// A record of 48 bytes: the flight state, vector-aligned.
struct alignas(16) Spell0597ParticleRecord : FlightParticleState {};
static_assert(sizeof(Spell0597ParticleRecord) == 48);

extern Spell0597ParticleRecord Spell0597ParticleRecords[kSpell0597Records];
extern int32_t Spell0597ParticleIndex;
extern uint8_t* Spell0597ParticleWork;
extern PppFlightCallback Spell0597ParticleTable[kSpell0597TableSize];
void Spell0597ParticleRoutine(PppFlightParticle* particle);
// Entries 0 to 86 bound to the routine, every record new, the call index 0
// and the work pointer the particle area's base.
void Spell0597ParticlesReset();
