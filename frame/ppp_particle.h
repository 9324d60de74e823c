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
