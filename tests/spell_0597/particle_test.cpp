// Effect 0597's per-particle routine in process: the start binds entries 0
// to 86 of its 256-entry table and leaves the rest empty; a particle gets
// the work pointer's address on its first call, is aimed on its second,
// waits 108 frames and then flies; records go by call order in steps of 48
// bytes, and calls past the 87th leave their particles.
#include <cstring>
#include <vector>

#include "effects/spell_0597/particles.h"
#include "frame/overlay.h"
#include "tests/common/flight_particle_fixture.h"

extern "C" EffectOverlayTable EffectOverlay;  // the effect's own, linked in

namespace {

class Spell0597Particles : public flighttest::FlightParticleTest {
 protected:
  void SetUp() override {
    FlightParticleTest::SetUp();
    std::memset(Spell0597ParticleTable, 0, sizeof Spell0597ParticleTable);
    for (Spell0597ParticleRecord& r : Spell0597ParticleRecords) {
      r.state = kParticleFlying;  // left by an earlier run
      r.age = 500;
    }
    Spell0597ParticleIndex = 50;
    Spell0597ParticleWork = nullptr;
    ASSERT_EQ(EffectOverlay.StartRoutine(host().world().effect.handle), 0);
  }
  // One frame's call for the particle of record 0.
  void Call(PppFlightParticle& p) {
    Spell0597ParticleIndex = 0;
    Spell0597ParticleTable[0](&p);
  }
};

TEST_F(Spell0597Particles, TheStartBindsTheFirst87EntriesAndRenewsTheRecords) {
  for (int i = 0; i < kSpell0597TableSize; ++i)
    EXPECT_EQ(Spell0597ParticleTable[i], i < kSpell0597Records ? &Spell0597ParticleRoutine : nullptr) << i;
  for (const Spell0597ParticleRecord& r : Spell0597ParticleRecords) EXPECT_EQ(r.state, kParticleNew);
  EXPECT_EQ(Spell0597ParticleIndex, 0);
  EXPECT_NE(Spell0597ParticleWork, nullptr);
  EXPECT_EQ(Spell0597ParticleWork, ParticleCursorBase);
}

// First call: the work pointer's address only; second: the aim from u1
// (lift), u2 (speed) and s (spin); ages 1 to 107 wait, the call at 108
// flies at once, then every call moves by the velocity and the spin.
TEST_F(Spell0597Particles, StoresTheWorkPointerThenAimsThenWaits108FramesThenFlies) {
  PppFlightParticle p{};
  p.direction[0] = 0.0f;
  p.direction[1] = 6.0f;
  p.direction[2] = 8.0f;
  Call(p);
  EXPECT_EQ(p.cursor, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Spell0597ParticleWork)));
  EXPECT_EQ(draws_, 0);

  // u1 = 1.5 (only the low 23 bits count), u2 = 1.25; s: shift 1, fields 1, 2, 3.
  randoms_ = {static_cast<int32_t>(0xffc00000u), 0x00200000, 0x40000000 | 1 | 2 << 10 | 3 << 20};
  Call(p);
  EXPECT_EQ(draws_, 3);
  const Spell0597ParticleRecord& r = Spell0597ParticleRecords[0];
  const float lift = 3.0f + 0.5f * 10.0f;
  const float speed = 1.8000001f + 0.25f * 12.0f;
  const float inv = static_cast<float>(1.0 / 10.0);
  EXPECT_EQ(r.velocity[0], 0.0f);
  EXPECT_EQ(r.velocity[1], 6.0f * inv * speed - lift);
  EXPECT_EQ(r.velocity[2], 8.0f * inv * speed);
  EXPECT_EQ(r.acceleration[0], 0.0f);
  EXPECT_EQ(r.acceleration[1], 0.0f);
  EXPECT_EQ(r.acceleration[2], -0.9f);
  EXPECT_EQ(r.spin[0], 8);
  EXPECT_EQ(r.spin[1], 16);
  EXPECT_EQ(r.spin[2], 24);

  for (int age = 1; age < kSpell0597WaitFrames; ++age) Call(p);
  EXPECT_EQ(r.state, kParticleWaiting);
  EXPECT_EQ(p.position[1], 0.0f);
  EXPECT_EQ(p.rotation[0], 0);
  Call(p);
  EXPECT_EQ(r.state, kParticleFlying);
  const float vy = 6.0f * inv * speed - lift, vz = 8.0f * inv * speed - 0.9f;
  EXPECT_EQ(p.position[1], vy);
  EXPECT_EQ(p.position[2], vz);
  EXPECT_EQ(p.rotation[2], 24);
  Call(p);
  EXPECT_EQ(p.position[2], vz + (vz - 0.9f));
  EXPECT_EQ(p.rotation[0], 16);
  EXPECT_EQ(draws_, 3);
}

// Call k of a frame uses record k; the 88th and later calls touch nothing
// and leave the index at 87.
TEST_F(Spell0597Particles, RecordsGoByCallOrderAndCallsPastThe87thLeaveTheirParticles) {
  std::vector<PppFlightParticle> ps(100);
  for (int frame = 0; frame < 2; ++frame) {
    Spell0597ParticleIndex = 0;
    for (PppFlightParticle& p : ps) Spell0597ParticleTable[0](&p);
    EXPECT_EQ(Spell0597ParticleIndex, kSpell0597Records);
  }
  for (int k = 0; k < 100; ++k) EXPECT_EQ(ps[static_cast<size_t>(k)].cursor != 0, k < kSpell0597Records) << k;
  for (const Spell0597ParticleRecord& r : Spell0597ParticleRecords) {
    EXPECT_EQ(r.state, kParticleWaiting);
    EXPECT_EQ(r.age, 1);
  }
  EXPECT_EQ(draws_, 3 * kSpell0597Records);
}

}  // namespace
