// Effect 0070's particle callback in process: its state steps, the random
// numbers drawn for each new particle in the order u1, u2, s, the spin's
// shift, the 16-bit age, a particle without a direction, and the calls past
// the 87th of a frame.
#include <cmath>

#include "effects/spell_0070/spell_0070.h"
#include "tests/common/flight_particle_fixture.h"

namespace {

class Spell0070Callback : public flighttest::FlightParticleTest {
 protected:
  void SetUp() override {
    FlightParticleTest::SetUp();
    Spell0070CallbacksReset();
    for (Spell0070ParticleState& r : Spell0070ParticleStates) r.age = 500;  // left by an earlier run
    Spell0070ParticleIndex = 0;
  }
  // One frame's call for the particle in record 0.
  void Call(PppFlightParticle& p) {
    Spell0070ParticleIndex = 0;
    Spell0070CallbackTable[0](&p);
  }
  PppFlightParticle Particle(float dx, float dy, float dz) {
    PppFlightParticle p{};
    p.direction[0] = dx;
    p.direction[1] = dy;
    p.direction[2] = dz;
    return p;
  }
};

TEST_F(Spell0070Callback, EveryEntryOfTheTableIsTheCallback) {
  for (int i = 0; i < kSpell0070Records; ++i) {
    EXPECT_EQ(Spell0070CallbackTable[i], &Spell0070ParticleCallback) << i;
    EXPECT_EQ(Spell0070ParticleStates[i].state, kParticleNew) << i;
  }
}

// First call: the cursor's address only; second: the aim, from u1 (kick),
// u2 (speed) and s (spin), in that order; the flight from the call at which
// the age reaches 114.
TEST_F(Spell0070Callback, StoresTheCursorThenAimsThenWaitsThenFlies) {
  PppFlightParticle p = Particle(3.0f, 0.0f, 4.0f);
  Call(p);
  EXPECT_EQ(p.cursor, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Spell0070CallbackCursor)));
  EXPECT_EQ(Spell0070ParticleStates[0].state, kParticleSetUp);
  EXPECT_EQ(draws_, 0);

  // u1 = 1.5 (only the low 23 bits count), u2 = 1.25, s = 0.
  randoms_ = {static_cast<int32_t>(0x7fc00000), 0x00200000, 0};
  Call(p);
  EXPECT_EQ(draws_, 3);
  const Spell0070ParticleState& r = Spell0070ParticleStates[0];
  EXPECT_EQ(r.state, kParticleWaiting);
  const float kick = 3.0f + 0.5f * 10.0f;
  const float speed = 1.8000001f + 0.25f * 12.0f;
  const float inv = static_cast<float>(1.0 / 5.0);
  EXPECT_EQ(r.velocity[0], 3.0f * inv * speed);
  EXPECT_EQ(r.velocity[1], -kick);
  EXPECT_EQ(r.velocity[2], 4.0f * inv * speed);
  EXPECT_EQ(r.acceleration[2], -0.9f);
  EXPECT_EQ(r.age, 1);

  // Ages 1 to 113 wait; the call at age 114 flies at once.
  for (int age = 1; age < kSpell0070WaitFrames; ++age) Call(p);
  EXPECT_EQ(p.position[0], 0.0f);
  EXPECT_EQ(r.state, kParticleWaiting);
  Call(p);
  EXPECT_EQ(r.state, kParticleFlying);
  EXPECT_EQ(p.position[1], -kick);
  EXPECT_EQ(p.position[2], 4.0f * inv * speed - 0.9f);
  Call(p);
  EXPECT_EQ(p.position[1], -2.0f * kick);
  EXPECT_EQ(p.position[2], (4.0f * inv * speed - 0.9f) + (4.0f * inv * speed - 0.9f - 0.9f));
  EXPECT_EQ(draws_, 3);
}

// The spin: s's top two bits (arithmetic shift) pick the shift of each
// 10-bit field, times 4; rotation words wrap.
TEST_F(Spell0070Callback, SpinShiftsItsFieldsByTheTopBits) {
  struct Row {
    uint32_t s;
    int32_t x, y, z;
  };
  const Row rows[] = {
      {5u | 7u << 10 | 9u << 20, 20, 28, 36},                             // shift 0
      {0x40000000u | 5u | 7u << 10 | 9u << 20, 40, 56, 72},              // shift 1
      {0xc0000000u | 5u | 7u << 10 | 9u << 20, 160, 224, 288},           // negative s: shift 3
      {0x80000000u | 1023u | 1023u << 10 | 1023u << 20, 16368, 16368, 16368},  // shift 2, full fields
  };
  for (const Row& row : rows) {
    SetUp();
    PppFlightParticle p = Particle(1.0f, 0.0f, 0.0f);
    p.rotation[0] = 0x7fffffff;
    Call(p);
    randoms_ = {0, 0, static_cast<int32_t>(row.s)};
    Call(p);
    const Spell0070ParticleState& r = Spell0070ParticleStates[0];
    EXPECT_EQ(r.spin[0], row.x) << std::hex << row.s;
    EXPECT_EQ(r.spin[1], row.y) << std::hex << row.s;
    EXPECT_EQ(r.spin[2], row.z) << std::hex << row.s;
    Spell0070ParticleStates[0].age = kSpell0070WaitFrames;
    Call(p);
    EXPECT_EQ(p.rotation[0], static_cast<int32_t>(0x7fffffffu + static_cast<uint32_t>(row.x)));
    EXPECT_EQ(p.rotation[2], row.z);
  }
}

// A particle without a direction gets the kick alone; the age is 16 bits.
TEST_F(Spell0070Callback, ZeroDirectionAndTheAgeWrap) {
  PppFlightParticle p = Particle(0.0f, 0.0f, 0.0f);
  Call(p);
  randoms_ = {0, 0x7fffff, 0};
  Call(p);
  const Spell0070ParticleState& r = Spell0070ParticleStates[0];
  EXPECT_EQ(r.velocity[0], 0.0f);
  EXPECT_EQ(r.velocity[1], -3.0f);
  EXPECT_EQ(r.velocity[2], 0.0f);
  Spell0070ParticleStates[0].age = 0xffff;
  Call(p);
  EXPECT_EQ(r.age, 0);
  EXPECT_EQ(r.state, kParticleFlying);  // 65535 >= 114: it flew before the wrap
  for (float v : p.position) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(p.position[0], 0.0f);
  EXPECT_EQ(p.position[1], -3.0f);
}

// Records go by call order; calls past the 87th of a frame touch nothing.
TEST_F(Spell0070Callback, CallsPastThe87thLeaveTheirParticles) {
  std::vector<PppFlightParticle> ps(100, Particle(1.0f, 1.0f, 1.0f));
  Spell0070ParticleIndex = 0;
  for (PppFlightParticle& p : ps) Spell0070CallbackTable[0](&p);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(ps[static_cast<size_t>(k)].cursor != 0, k < 87) << k;
  EXPECT_EQ(Spell0070ParticleIndex, 87);
  for (const Spell0070ParticleState& r : Spell0070ParticleStates) EXPECT_EQ(r.state, kParticleSetUp);
}

}  // namespace
