// Effect 0070's per-particle callback: each particle waits, then flies off
// with a random speed along its direction, an upward kick, a constant pull
// and a random spin. A record is chosen by the order of the calls within a
// frame, so the host must hand the same particles in the same order each
// frame for a record to follow its particle.
#include <math.h>

#include "effects/spell_0070/spell_0070.h"
#include "frame/host_table.h"

constinit Spell0070ParticleState Spell0070ParticleStates[kSpell0070Records] = {};
constinit int32_t Spell0070ParticleIndex = 0;
constinit uint8_t* Spell0070CallbackCursor = nullptr;
constinit PppFlightCallback Spell0070CallbackTable[kSpell0070Records] = {};

namespace {

// The callback numbers the particle programs use, in order.
constexpr uint8_t kEntryNumbers[kSpell0070Records] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65,
    66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86};

// A float in [1, 2): the low 23 bits of a random number as the mantissa of 1.0.
float RandomUnitPlusOne() {
  const uint32_t bits = 0x3f800000u + (static_cast<uint32_t>(Host::RandomInt()) & 0x7fffffu);
  return __builtin_bit_cast(float, bits);
}

void Aim(Spell0070ParticleState& r, const PppFlightParticle* p) {
  const double dx = p->direction[0], dy = p->direction[1], dz = p->direction[2];
  const double len = sqrt(dx * dx + dy * dy + dz * dz);
  const float u1 = RandomUnitPlusOne();
  const float u2 = RandomUnitPlusOne();
  const float kick = 3.0f + (u1 - 1.0f) * 10.0f;
  const float speed = 1.8000001f + (u2 - 1.0f) * 12.0f;
  // A particle without a direction only gets the kick.
  if (len > 0.0) {
    const float inv = static_cast<float>(1.0 / len);
    for (int i = 0; i < 3; ++i) r.velocity[i] = p->direction[i] * inv * speed;
  } else {
    r.velocity[0] = r.velocity[1] = r.velocity[2] = 0.0f;
  }
  r.velocity[1] -= kick;
  const int32_t s = Host::RandomInt();
  const int32_t shift = (s >> 30) & 3;
  r.spin[0] = ((s & 1023) << shift) * 4;
  r.spin[1] = (((s >> 10) & 1023) << shift) * 4;
  r.spin[2] = (((s >> 20) & 1023) << shift) * 4;
  r.acceleration[0] = 0.0f;
  r.acceleration[1] = 0.0f;
  r.acceleration[2] = -0.9f;
  r.age = 0;
  r.state = kParticleWaiting;
}

void Fly(Spell0070ParticleState& r, PppFlightParticle* p) {
  for (int i = 0; i < 3; ++i) {
    r.velocity[i] += r.acceleration[i];
    p->position[i] += r.velocity[i];
    p->rotation[i] = static_cast<int32_t>(static_cast<uint32_t>(p->rotation[i]) + static_cast<uint32_t>(r.spin[i]));
  }
}

}  // namespace

void Spell0070CallbacksReset() {
  for (int i = kSpell0070Records - 1; i >= 0; --i) {
    Spell0070CallbackTable[kEntryNumbers[i]] = &Spell0070ParticleCallback;
    Spell0070ParticleStates[i].state = kParticleNew;
  }
}

void Spell0070ParticleCallback(PppFlightParticle* p) {
  const int32_t i = Spell0070ParticleIndex;
  // There is a record for the first 87 calls of a frame; the particles of
  // later calls are left as they are.
  if (i < 0 || i >= kSpell0070Records) return;
  Spell0070ParticleIndex = i + 1;
  Spell0070ParticleState& r = Spell0070ParticleStates[i];
  switch (r.state) {
    case kParticleNew:
      p->cursor = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Spell0070CallbackCursor));
      r.state = kParticleSetUp;
      break;
    case kParticleSetUp:
      Aim(r, p);
      break;
    case kParticleWaiting:
      if (r.age < kSpell0070WaitFrames) break;
      r.state = kParticleFlying;
      Fly(r, p);
      break;
    case kParticleFlying:
      Fly(r, p);
      break;
    default:
      break;
  }
  r.age = static_cast<uint16_t>(r.age + 1);
}
