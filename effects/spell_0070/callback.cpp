// Effect 0070's per-particle callback: each particle waits 114 frames, then
// flies off (the flight routine shared with other effects), its record
// chosen by the order of the calls within a frame.
#include "effects/spell_0070/spell_0070.h"

FLIGHT_PARTICLE_STORAGE(kSet, Spell0070ParticleState, Spell0070ParticleStates, kSpell0070Records,
                        Spell0070ParticleIndex, Spell0070CallbackCursor, Spell0070CallbackTable, kSpell0070Records,
                        kSpell0070WaitFrames);

void Spell0070CallbacksReset() { FlightParticleReset(kSet, Spell0070CallbackTable, &Spell0070ParticleCallback); }

void Spell0070ParticleCallback(PppFlightParticle* p) { FlightParticleStep(kSet, p); }
