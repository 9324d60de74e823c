/*
 * Steps one particle per call through four states: receive the work pointer's address, be aimed,
 * wait, fly. The call index picks the record and moves on with each accepted call, so it must be
 * back at 0 before a frame's first call. Aim fills the motion fields that Fly later adds up, which
 * is why a reset only has to rewrite the state.
 */
#include "effects/families/flight_particle/flight_particle.h"

#include "frame/fmath.h"
#include "frame/host_table.h"

namespace {

// The stride is the effect's own recordSize, not the size of this head, because a record may carry
// more fields behind it.
FlightParticleState& RecordAt(const FlightParticleSet& set, int32_t i) {
  return *reinterpret_cast<FlightParticleState*>(static_cast<uint8_t*>(set.records) + i * set.recordSize);
}

// A float in [1, 2): the low 23 bits of a random number as the mantissa of 1.0.
float RandomUnitPlusOne() {
  const uint32_t bits = 0x3f800000u + (static_cast<uint32_t>(Host::RandomInt()) & 0x7fffffu);
  return __builtin_bit_cast(float, bits);
}

void Aim(FlightParticleState& r, const PppFlightParticle* p) {
  const double dx = p->direction[0], dy = p->direction[1], dz = p->direction[2];
  const double len = sqrt(dx * dx + dy * dy + dz * dz);
  const float u1 = RandomUnitPlusOne();
  const float u2 = RandomUnitPlusOne();
  // The kick lies in 3 to 13 and the speed in 1.8 to 13.8, upper ends excluded.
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
  // The top two bits scale all three spins alike; the largest is (1023 << 3) * 4 = 32736.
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

void Fly(FlightParticleState& r, PppFlightParticle* p) {
  // Velocity changes before position, so the first flying frame already includes one acceleration.
  // The unsigned sum lets the rotation wrap without signed overflow.
  for (int i = 0; i < 3; ++i) {
    r.velocity[i] += r.acceleration[i];
    p->position[i] += r.velocity[i];
    p->rotation[i] = static_cast<int32_t>(static_cast<uint32_t>(p->rotation[i]) + static_cast<uint32_t>(r.spin[i]));
  }
}

}  // namespace

void FlightParticleReset(const FlightParticleSet& set, PppFlightCallback* table, PppFlightCallback routine) {
  for (int32_t i = set.count - 1; i >= 0; --i) {
    table[i] = routine;
    RecordAt(set, i).state = kParticleNew;
  }
}

void FlightParticleStep(const FlightParticleSet& set, PppFlightParticle* p) {
  const int32_t i = *set.index;
  if (i < 0 || i >= set.count) return;
  *set.index = i + 1;
  FlightParticleState& r = RecordAt(set, i);
  switch (r.state) {
    case kParticleNew:
      p->cursor = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(set.workPointer));
      r.state = kParticleSetUp;
      break;
    case kParticleSetUp:
      Aim(r, p);
      break;
    case kParticleWaiting:
      // The aiming call leaves age at 1. With waitFrames 3 the particle rests for two calls and
      // flies in the third.
      if (r.age < set.waitFrames) break;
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
