/*
 * Defines the storage that the reset and the per-particle routine share, and hands both jobs to
 * the flight-particle family through the one set, kSet.
 */
#include "effects/spell_0597/particles.h"

#include "ego/ego.h"

FLIGHT_PARTICLE_STORAGE(kSet, Spell0597ParticleRecord, Spell0597ParticleRecords, kSpell0597Records,
                        Spell0597ParticleIndex, Spell0597ParticleWork, Spell0597ParticleTable, kSpell0597TableSize,
                        kSpell0597WaitFrames);

void Spell0597ParticlesReset() {
  FlightParticleReset(kSet, Spell0597ParticleTable, &Spell0597ParticleRoutine);
  Spell0597ParticleIndex = 0;
  Spell0597ParticleWork = ParticleCursorBase;
}

// Adds only kSet, which ties the shared step to this effect's storage.
void Spell0597ParticleRoutine(PppFlightParticle* p) { FlightParticleStep(kSet, p); }
