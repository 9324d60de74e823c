// A per-particle routine of a flight program: each particle first receives
// the address of the effect's work pointer, then is aimed (a random speed
// along its direction, an upward kick, a constant pull and a random spin),
// waits a number of frames and then flies. A record is chosen by the order
// of the calls within a frame, so the host must hand the same particles in
// the same order each frame for a record to follow its particle. Each
// effect keeps its own records, call index, work pointer and wait.
#pragma once

#include <stdint.h>

#include "frame/ppp_particle.h"

enum : uint8_t { kParticleNew = 0, kParticleSetUp = 1, kParticleWaiting = 2, kParticleFlying = 3 };

// The head of every record; an effect's record may be larger.
struct FlightParticleState {
  float velocity[3];
  float acceleration[3];
  uint16_t age;
  uint8_t state;
  int32_t spin[3];  // added to the particle's rotation words
};
static_assert(sizeof(FlightParticleState) == 40);

struct FlightParticleSet {
  void* records;          // `count` records of `recordSize` bytes
  uint32_t recordSize;
  int32_t count;
  int32_t* index;         // the record of the next call within the frame
  uint8_t** workPointer;  // its address goes to every new particle
  uint16_t waitFrames;
};

// One call for one particle: the record of the call's index steps it and
// the index moves on. Calls past the last record leave their particles.
void FlightParticleStep(const FlightParticleSet& set, PppFlightParticle* particle);

// Entries 0 to count - 1 of `table` bound to `routine` and every record new.
void FlightParticleReset(const FlightParticleSet& set, PppFlightCallback* table, PppFlightCallback routine);

// Defines an effect's records, call index, work pointer and routine table
// under the effect's names, and `set`, the routine's view of them.
#define FLIGHT_PARTICLE_STORAGE(set, Record, records, count, index, workPointer, table, tableSize, wait) \
  constinit Record records[count] = {};                                                                 \
  constinit int32_t index = 0;                                                                         \
  constinit uint8_t* workPointer = nullptr;                                                            \
  constinit PppFlightCallback table[tableSize] = {};                                                   \
  static constexpr FlightParticleSet set = {records, sizeof(Record), count, &index, &workPointer, wait}
