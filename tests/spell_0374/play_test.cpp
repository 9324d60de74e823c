// spell_0374 played with 0, 1, 8 and 32 targets: the centre particle
// (program 3) at call 2 and the seven ring particles one per call from call
// 3, the floor particle (program 2) at call 81, and, in the call after the
// model's auxiliary point has come down to the floor, every particle removed
// and the closing pair started: program 0 above the point and program 9 in
// ring slot 0 once its particle has been removed. Call 1 is the programs'
// first call.
#include <algorithm>
#include <map>
#include <memory>

#include "tests/common/ego_member_fixture.h"

namespace {

constexpr int kModel = 0;
constexpr int kNever = -1;
const std::vector<int> kRingPrograms = {5, 6, 7, 8, 5, 6, 7};

struct Options {
  int targets = 1;
  float fall = 0.25f;          // the aux point's speed down to the floor (0: at rest on it)
  bool short_lived = false;    // the centre and programs 5 end before they are removed
};

egofam::Playthrough Play(const Options& o, bool dll = false) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(o.targets);
  if (o.fall > 0.0f) s.world.characters.aux_fall_speeds[kModel] = o.fall;
  for (int program : {2, 3, 5, 6, 7, 8}) s.world.particles.lifetimes[{0, program}] = kNever;
  if (o.short_lived) {
    s.world.particles.lifetimes[{0, 3}] = 10;
    s.world.particles.lifetimes[{0, 5}] = 5;
  }
  return egofam::Play("spell_0374", std::move(s), dll);
}

// The first host frame whose ActorGetAuxPoint answer lies on the floor.
int OnTheFloor(const egofam::Playthrough& p) {
  const float floor = p.H().world().scene.floor_height;
  for (const host::Event* e : p.Calls("ActorGetAuxPoint"))
    if (e->Floats("out").at(1) >= floor) return e->frame;
  return -1;
}

class Spell0374Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0374Play, LaysTheRingAndClosesOnTheFloor) {
  const egofam::Playthrough p = Play({.targets = GetParam()});
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.Calls("BattleHit").empty());
  const int floor = OnTheFloor(p);
  ASSERT_GT(floor, 0);
  const int close = p.Call(floor) + 1;
  ASSERT_GT(close, 81);

  std::vector<int> programs = {3};
  programs.insert(programs.end(), kRingPrograms.begin(), kRingPrograms.end());
  programs.insert(programs.end(), {2, 0, 9});
  EXPECT_EQ(p.InstancePrograms(), programs);
  EXPECT_EQ(p.InstanceStarts(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 81, close, close}));

  // The floor and ring particles freed in the closing call, the centre 35
  // calls after it started; the floor particle 20.1 above the floor.
  const auto& in = p.Instances();
  for (size_t i = 1; i <= 8; ++i) EXPECT_EQ(p.Call(in[i].release_frame), close) << i;
  EXPECT_EQ(p.Call(in[0].release_frame), 37);
  const auto floor_matrix = p.FirstStepMatrix(8);
  ASSERT_EQ(floor_matrix.size(), 16u);
  EXPECT_NEAR(floor_matrix[13], p.H().world().scene.floor_height - 20.1f, 1e-3f);
  // Slot 0 again at its closing place, in the same record after its release.
  EXPECT_EQ(in[10].record, in[1].record);
  const auto closing = p.FirstStepMatrix(10);
  ASSERT_EQ(closing.size(), 16u);
  EXPECT_NEAR(closing[12], -101.519f, 1e-3f);
  EXPECT_NEAR(closing[13], -140.0f, 1e-3f);
  EXPECT_NEAR(closing[14], 119.792f, 1e-3f);
  // The ring lies 0.1 above the floor.
  for (size_t i = 1; i <= 7; ++i) {
    const auto m = p.FirstStepMatrix(i);
    ASSERT_EQ(m.size(), 16u);
    EXPECT_NEAR(m[13], p.H().world().scene.floor_height - 0.1f, 1e-3f) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0374Play, ::testing::Values(0, 1, 8, 32));

// Particles that have ended by themselves are not freed again when they are
// removed; slot 0 (program 5, ended) still starts program 9.
TEST(Spell0374Paths, EndedParticlesAreFreedOnce) {
  const egofam::Playthrough p = Play({.short_lived = true});
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const auto& in = p.Instances();
  ASSERT_EQ(in.size(), 11u);
  EXPECT_LT(p.Call(in[0].release_frame), 37);  // the centre ended before its removal
  std::map<uint32_t, int> releases;
  for (const host::Event* e : p.Calls("PppInstanceRelease")) ++releases[e->Words().at(0)];
  for (const auto& [record, n] : releases) {
    const int starts = static_cast<int>(std::count_if(in.begin(), in.end(), [r = record](const host::PppInstanceInfo& i) {
      return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(i.record)) == r;
    }));
    EXPECT_EQ(n, starts) << record;
  }
  EXPECT_EQ(in[10].program_index, 9);
}

// An aux point already on the floor: the closing call is the one after the
// floor particle.
TEST(Spell0374Paths, APointAtRestClosesAtOnce) {
  const egofam::Playthrough p = Play({.fall = 0.0f});
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  ASSERT_EQ(p.InstanceStarts().size(), 11u);
  EXPECT_EQ(p.InstanceStarts().back(), 82);
}

// A point that never comes down keeps the effect waiting.
TEST(Spell0374Paths, APointAboveTheFloorKeepsTheEffectWaiting) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(1);
  s.world.scene.floor_height = 0.0f;  // below the point at rest
  s.max_frames = 400;
  const egofam::Playthrough p = egofam::Play("spell_0374", std::move(s));
  ASSERT_NE(p.host, nullptr);
  EXPECT_NE(p.result.status, host::kEnded);
  EXPECT_EQ(p.Instances().size(), 9u);
}

}  // namespace
