// A particle of a host particle program as the program's particle callbacks
// see it (PppRunParticleCallbacks hands each one to the callback table's
// entries). The host owns the record; a callback reads the particle's
// position in the instance's own frame and may end its callbacks by marking
// its state word.
#pragma once

#include <stdint.h>

struct PppParticle {
  uint8_t host0[0x0c];
  uint32_t state;       // 0x0c kPppParticleDone: no more callbacks for it
  uint8_t host1[0xd0];
  float position[3];    // 0xe0 x, y, z in the instance's frame
  uint8_t host2[0x14];
};
static_assert(sizeof(PppParticle) == 0x100);
static_assert(__builtin_offsetof(PppParticle, state) == 0x0c);
static_assert(__builtin_offsetof(PppParticle, position) == 0xe0);

constexpr uint32_t kPppParticleDone = 0xffff0000u;

// The entry of a callback table the host calls with each particle (byte 0x24).
constexpr int kPppParticleCallbackEntry = 9;
using PppParticleCallback = void (*)(PppParticle*);

// The same host record as the callbacks of a flight program see it: a
// position, a direction the program gave the particle, three rotation words
// and a word that receives the address of the callback's cursor. The host
// makes its particle records this large, whichever layout a callback reads.
struct PppFlightParticle {
  uint8_t host0[0xa0];
  float position[3];    // 0xa0
  uint8_t host1[4];
  float direction[3];   // 0xb0
  uint8_t host2[0x14];
  int32_t rotation[3];  // 0xd0 EgoAngle words
  uint8_t host3[0x6c];
  uint32_t cursor;      // 0x148 address of the callback's cursor word
  uint8_t host4[4];
};
static_assert(sizeof(PppFlightParticle) == 0x150);
static_assert(__builtin_offsetof(PppFlightParticle, position) == 0xa0);
static_assert(__builtin_offsetof(PppFlightParticle, direction) == 0xb0);
static_assert(__builtin_offsetof(PppFlightParticle, rotation) == 0xd0);
static_assert(__builtin_offsetof(PppFlightParticle, cursor) == 0x148);
using PppFlightCallback = void (*)(PppFlightParticle*);

// The same host record as the callbacks of a numbered table see it: slot k
// of the table is called with the program's particle k, whose number the
// host keeps in the record; its position, the direction the program gave it
// (the three floats after the position's vector) and three angle words
// (65536 a turn).
struct PppNumberedParticle {
  uint8_t host0[0x9c];
  uint16_t number;      // 0x9c
  uint8_t host1[2];
  float position[3];    // 0xa0
  uint8_t host2[4];
  float direction[3];   // 0xb0
  uint8_t host3[0x14];
  int32_t rotation[3];  // 0xd0
  uint8_t host4[0x74];
};
static_assert(sizeof(PppNumberedParticle) == sizeof(PppFlightParticle));
static_assert(__builtin_offsetof(PppNumberedParticle, number) == 0x9c);
static_assert(__builtin_offsetof(PppNumberedParticle, position) == 0xa0);
static_assert(__builtin_offsetof(PppNumberedParticle, direction) == 0xb0);
static_assert(__builtin_offsetof(PppNumberedParticle, rotation) == 0xd0);
using PppNumberedCallback = void (*)(PppNumberedParticle*);
