// Effect 0272 played with 1, 3, 8 and 32 targets: every character of group
// 16 (the caster and the targets) put into the separate pass at frame 0 and
// given back only after the hit particle has ended; motions 184 to 188 each
// started when the one before is done; the hit on all targets exactly 5
// frames after motion 186 starts, with the hit particle; two objects spawned
// toward the first target; the flat region at the first target; both builds
// trace alike.
#include <set>

#include "tests/common/ego_member_fixture.h"

namespace {

constexpr int kCaster = 0;

int F(const egofam::Playthrough& r, int frame) { return r.Call(frame) - 1; }

egofam::Playthrough Play(int targets, bool dll = false) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(targets);
  return egofam::Play("spell_0272", std::move(s), dll);
}

class Spell0272Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0272Play, GroupInThePassUntilTheHitParticleEnds) {
  const int n = GetParam();
  egofam::Playthrough p = Play(n);
  ASSERT_NE(p.host, nullptr);
  egofam::ExpectCleanEnd(p);
  EXPECT_TRUE(p.H().Findings().empty()) << p.H().Findings().front();
  const int motion_frames = p.H().world().characters.motion_frames;

  // Motions 184 to 188 of the caster, each once the one before is done.
  std::vector<std::pair<int, int>> motions;
  for (const host::Event* e : p.Calls("CharacterStartMotion")) {
    EXPECT_EQ(e->Int("character"), kCaster);
    motions.emplace_back(F(p, e->frame), e->Int("motion"));
  }
  ASSERT_EQ(motions.size(), 5u);
  EXPECT_EQ(motions[0], std::make_pair(0, 184));
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_EQ(motions[i].second, 184 + static_cast<int>(i));
    EXPECT_EQ(motions[i].first, motions[i - 1].first + motion_frames) << i;
  }
  const int m185 = motions[1].first, m186 = motions[2].first, m187 = motions[3].first, m188 = motions[4].first;

  // One hit on all targets, 5 frames after motion 186 starts, with the hit
  // particle (program 0); the home particle (program 1) with motion 185.
  auto hits = p.Calls("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(F(p, hits[0]->frame), m186 + 5);
  EXPECT_EQ(hits[0]->Int("source"), kCaster);
  EXPECT_EQ(hits[0]->Int("target"), -5);
  std::vector<std::pair<int, int>> starts;
  for (const auto& i : p.Instances()) starts.emplace_back(F(p, i.start_frame), i.program_index);
  EXPECT_EQ(starts, (std::vector<std::pair<int, int>>{{m185, 1}, {m186 + 5, 0}}));

  // Two objects from the caster toward the first target, for the frames of
  // motions 185 and 187.
  const auto& spawned = p.H().Get<host::Battle>().spawned;
  ASSERT_EQ(spawned.size(), 2u);
  const int kinds[] = {2, 1};
  const int at[] = {m185, m187};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(F(p, spawned[i].frame), at[i]);
    EXPECT_EQ(spawned[i].character, kCaster);
    EXPECT_EQ(spawned[i].kind, kinds[i]);
    EXPECT_EQ(spawned[i].target, 1);
    EXPECT_EQ(spawned[i].frames, motion_frames);
  }

  // The flat region at the first target, set when motion 186 starts.
  auto boxes = p.Calls("RegionBoxUpdate");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(F(p, boxes[0]->frame), m186);
  EXPECT_EQ(boxes[0]->Int("mode"), 1);
  EXPECT_EQ(boxes[0]->Floats("a"), (std::vector<float>{-6.1f, 0.0f, -6.1f, 1.0f}));
  EXPECT_EQ(boxes[0]->Floats("b"), (std::vector<float>{6.1f, 0.0f, 6.1f, 1.0f}));
  EXPECT_EQ(p.H().Get<host::Scene>().region_flags, 0x3800);

  // Every character of group 16 (the caster and each target) locked at
  // level 255 at frame 0, the pass 255 set every frame until it is given
  // back, and each character reset after the hit particle has ended and
  // motion 188 is done.
  auto locks = p.Calls("ActorLock");
  std::set<uint32_t> locked;
  for (const host::Event* e : locks) {
    EXPECT_EQ(F(p, e->frame), 0);
    locked.insert(e->Words().at(0));
  }
  EXPECT_EQ(locks.size(), static_cast<size_t>(n + 1));
  EXPECT_EQ(locked.size(), static_cast<size_t>(n + 1));
  const int hit_end = F(p, p.Instances().at(1).release_frame);
  auto resets = p.Calls("ActorReset");
  std::set<uint32_t> reset;
  for (const host::Event* e : resets) {
    EXPECT_GE(F(p, e->frame), hit_end);
    EXPECT_GE(F(p, e->frame), m188 + motion_frames);
    reset.insert(e->Words().at(0));
  }
  EXPECT_EQ(reset, locked);
  std::set<int> pass_frames;
  for (const host::Event* e : p.Calls("DrawSetPass")) {
    EXPECT_EQ(e->Int("pass"), 255);
    pass_frames.insert(F(p, e->frame));
  }
  ASSERT_FALSE(resets.empty());
  const int given_back = F(p, resets.front()->frame);
  for (int f = 0; f <= given_back; ++f) EXPECT_TRUE(pass_frames.count(f)) << f;
  EXPECT_EQ(*pass_frames.rbegin(), given_back);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0272Play, ::testing::Values(1, 3, 8, 32));

// With short motions the hit particle outlives motion 188: the characters
// stay in the pass until the particle has ended.
TEST(Spell0272Release, WaitsForTheHitParticleAfterTheLastMotion) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(3);
  s.world.characters.motion_frames = 2;
  egofam::Playthrough p = egofam::Play("spell_0272", std::move(s));
  ASSERT_NE(p.host, nullptr);
  egofam::ExpectCleanEnd(p);
  auto motions = p.Calls("CharacterStartMotion");
  ASSERT_EQ(motions.size(), 5u);
  const int last_motion_done = F(p, motions[4]->frame) + 2;
  ASSERT_EQ(p.Instances().size(), 2u);
  const int hit_end = F(p, p.Instances()[1].release_frame);
  ASSERT_GT(hit_end, last_motion_done + 1);
  auto resets = p.Calls("ActorReset");
  ASSERT_EQ(resets.size(), 4u);
  for (const host::Event* e : resets) EXPECT_GE(F(p, e->frame), hit_end);
  auto states = p.Calls("CharacterSetState");
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states[0]->Int("character"), kCaster);
  EXPECT_LE(F(p, states[0]->frame), last_motion_done + 1);  // step 32, before the particle ends
}

TEST(Spell0272Trace, SharedObjectAndDllAgree) {
  for (int n : {3, 32}) {
    host::TraceTape so = Play(n, false).CloseWithTape();
    host::TraceTape dll = Play(n, true).CloseWithTape();
    EXPECT_TRUE(fxtest::SameTrace(so, dll)) << n;
  }
}

}  // namespace
