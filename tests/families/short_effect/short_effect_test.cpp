// The short members: the point hits (one particle, two sounds, the hit on
// all targets), the point burst (four particles with jitter and a random
// size, all targets hit with the third and the fourth) and the visit of the
// host's character list (one burst per character, each hit with its third).
#include <algorithm>

#include "tests/common/ego_member_fixture.h"

namespace egofam {
namespace {

struct PointHit {
  const char* name;
  float k;
  int hit;  // call of the hit
};
const PointHit kPointHits[] = {
    {.name = "spell_0081", .k = 1.1f, .hit = 15},
    {.name = "spell_0079", .k = 0.2f, .hit = 4},
};

class PointHitPlay : public ::testing::TestWithParam<std::tuple<PointHit, int>> {};

TEST_P(PointHitPlay, ParticleSoundsAndHit) {
  const auto& [m, targets] = GetParam();
  PlaySetup setup;
  setup.world.battle.targets = Characters(targets);
  setup.world.particles.lifetime = 30;
  Playthrough run = Play(m.name, setup);
  ExpectCleanEnd(run);
  if (HasFatalFailure()) return;
  auto hits = run.Calls("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(run.Call(hits[0]->frame), m.hit);
  EXPECT_EQ(hits[0]->Int(0), setup.world.battle.caster);
  EXPECT_EQ(hits[0]->Int(1), -5);
  EXPECT_EQ(hits[0]->Int(2), 0);
  EXPECT_EQ(run.Calls("SoundBankLoad").size(), 1u);

  // Particle program 0 at point 17 of the first target, set up by the start
  // and first stepped in call 1; both sounds there in call 1.
  ASSERT_EQ(run.Instances().size(), 1u);
  EXPECT_EQ(run.Instances()[0].start_frame, 0);
  EXPECT_EQ(run.Instances()[0].program_index, 0);
  auto point = run.Calls("ActorGetPointPosition");
  ASSERT_EQ(point.size(), 1u);
  EXPECT_EQ(run.host->Get<host::Characters>().CharacterOf(point[0]->Words().at(0)), 1);
  const std::vector<float> p = point[0]->Floats(2);
  std::vector<float> w = run.FirstStepMatrix(0);
  ASSERT_EQ(w.size(), 16u);
  EXPECT_EQ(w[12], p.at(0));
  EXPECT_EQ(w[13], p.at(1));
  EXPECT_FLOAT_EQ(w[0], m.k);
  auto sounds = run.Calls("SoundPlayAt");
  ASSERT_EQ(sounds.size(), 2u);
  std::vector<int> indices;
  for (const host::Event* e : sounds) {
    EXPECT_EQ(run.Call(e->frame), 1);
    EXPECT_EQ(e->Floats(1).at(1), p.at(1));
    indices.push_back(run.SoundIndex(*e));
  }
  std::sort(indices.begin(), indices.end());
  EXPECT_EQ(indices, (std::vector<int>{0, 1}));
  // The effect ends with its particle, 30 steps from call 1.
  EXPECT_EQ(run.EndCall(), std::max(30, m.hit));
}

INSTANTIATE_TEST_SUITE_P(Members, PointHitPlay,
                         ::testing::Combine(::testing::ValuesIn(kPointHits), ::testing::Values(1, 3)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_targets" +
                                  std::to_string(std::get<1>(info.param));
                         });

// One burst: particles on the burst's calls 1, 9, 11 and 15 (0, 0.3, 0.35
// and 0.5 s), each at the base point jittered by draws x (r - 1) x 8 - 4,
// y 2.5 - (r - 1) x 7, z (r - 1) x 8 - 4 and sized (r - 1) x 0.6 + 0.9.
// Returns the bursts' particle calls relative to the burst's first call.
void ExpectBurst(const Playthrough& run, size_t first_instance, int first_call, const std::vector<float>& base,
                 const std::vector<float>& draws) {
  const int calls[4] = {1, 9, 11, 15};
  for (int i = 0; i < 4; ++i) {
    const size_t n = first_instance + i;
    ASSERT_LT(n, run.Instances().size());
    EXPECT_EQ(run.InstanceStarts()[n], first_call + calls[i] - 1) << i;
    EXPECT_EQ(run.Instances()[n].program_index, 0);
    std::vector<float> w = run.FirstStepMatrix(n);
    ASSERT_EQ(w.size(), 16u);
    const float* d = &draws.at(4 * i);
    EXPECT_FLOAT_EQ(w[12], base[0] + ((d[0] - 1.0f) * 8.0f - 4.0f));
    EXPECT_FLOAT_EQ(w[13], base[1] + (2.5f - (d[1] - 1.0f) * 7.0f));
    EXPECT_FLOAT_EQ(w[14], base[2] + ((d[2] - 1.0f) * 8.0f - 4.0f));
    const float size = (d[3] - 1.0f) * 0.6f + 0.9f;
    EXPECT_FLOAT_EQ(w[0], size);
    EXPECT_GE(size, 0.9f);
    EXPECT_LT(size, 1.5f);
    EXPECT_GE(w[12] - base[0], -4.0f);
    EXPECT_LT(w[12] - base[0], 4.0f);
    EXPECT_LE(w[13] - base[1], 2.5f);
    EXPECT_GT(w[13] - base[1], -4.5f);
  }
}

class PointBurstPlay : public ::testing::TestWithParam<int> {};

TEST_P(PointBurstPlay, FourParticlesTwoHitsOnAllTargets) {
  PlaySetup setup;
  setup.world.battle.targets = Characters(GetParam());
  setup.world.particles.lifetime = 30;
  Playthrough run = Play("spell_0077", setup);
  ExpectCleanEnd(run);
  if (HasFatalFailure()) return;
  EXPECT_EQ(run.CallsOf("BattleHit"), (std::vector<int>{11, 15}));
  for (const host::Event* e : run.Calls("BattleHit")) {
    EXPECT_EQ(e->Int(0), setup.world.battle.caster);
    EXPECT_EQ(e->Int(1), -5);
  }
  // The second program set of the package.
  auto sets = run.Calls("ResourceGetItem");
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets[0]->Int(1), 8);
  EXPECT_EQ(sets[0]->Int(2), 1);
  auto init = run.Calls("PppManagerInit");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0]->Int(3), 0x200000);

  auto point = run.Calls("ActorGetPointPosition");
  ASSERT_EQ(point.size(), 1u);
  EXPECT_EQ(run.host->Get<host::Characters>().CharacterOf(point[0]->Words().at(0)), 1);
  const std::vector<float> base = point[0]->Floats(2);
  std::vector<float> draws;
  for (const host::Event* e : run.Calls("RandomFloat")) draws.push_back(e->RetFloat());
  ASSERT_EQ(draws.size(), 16u);
  ExpectBurst(run, 0, 1, base, draws);
  // Both sounds at the base point in call 1.
  auto sounds = run.Calls("SoundPlayAt");
  ASSERT_EQ(sounds.size(), 2u);
  for (const host::Event* e : sounds) {
    EXPECT_EQ(run.Call(e->frame), 1);
    EXPECT_EQ(e->Floats(1).at(1), base[1]);
  }
  EXPECT_EQ(run.EndCall(), 15 + 29);
}

INSTANTIATE_TEST_SUITE_P(Targets, PointBurstPlay, ::testing::Values(1, 3));

// The visit: bursts set up on calls 2, 15, 28, ... one per listed character,
// each with its sound in its set-up call and its hit on its character with
// its third particle; nothing at all for an empty list.
class BurstVisitPlay : public ::testing::TestWithParam<int> {};

TEST_P(BurstVisitPlay, OneBurstPerListedCharacter) {
  const int count = GetParam();
  std::vector<int> listed;
  for (int i = 0; i < count; ++i) listed.push_back(20 + i);
  PlaySetup setup;
  setup.world.battle.targets = {1, 2};
  setup.world.particles.lifetime = 30;
  setup.models = ListedCharacters(listed);
  Playthrough run = Play("spell_0330", setup);
  ExpectCleanEnd(run);
  if (HasFatalFailure()) return;
  auto lists = run.Calls("CharacterListGet");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]->Int(0), setup.world.effect.handle);
  EXPECT_EQ(lists[0]->Int(2), 1);
  // The third program set of the package.
  auto sets = run.Calls("ResourceGetItem");
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets[0]->Int(2), 2);

  std::vector<int> setups, hits;
  for (int k = 0; k < count; ++k) {
    setups.push_back(2 + 13 * k);
    hits.push_back(2 + 13 * k + 11);
  }
  EXPECT_EQ(run.CallsOf("SoundPlayAt"), setups);
  EXPECT_EQ(run.CallsOf("BattleHit"), hits);
  auto hit = run.Calls("BattleHit");
  for (int k = 0; k < count && k < static_cast<int>(hit.size()); ++k) {
    EXPECT_EQ(hit[k]->Int(0), setup.world.battle.caster);
    EXPECT_EQ(hit[k]->Int(1), listed[k]);
    EXPECT_EQ(hit[k]->Int(2), 0);
  }
  auto points = run.Calls("ActorGetPointPosition");
  ASSERT_EQ(points.size(), static_cast<size_t>(count));
  std::vector<float> draws;
  for (const host::Event* e : run.Calls("RandomFloat")) draws.push_back(e->RetFloat());
  ASSERT_EQ(draws.size(), static_cast<size_t>(16 * count));
  // Bursts interleave: their particles in start order belong to the bursts
  // by call; take each burst's four by its character's point.
  for (int k = 0; k < count; ++k) {
    EXPECT_EQ(run.host->Get<host::Characters>().CharacterOf(points[k]->Words().at(0)), listed[k]);
    EXPECT_EQ(run.Call(points[k]->frame), setups[k]);
  }
  if (count == 1) ExpectBurst(run, 0, setups[0] + 1, points[0]->Floats(2), draws);
  std::vector<int> starts = run.InstanceStarts(), expected;
  for (int s : setups)
    for (int c : {1, 9, 11, 15}) expected.push_back(s + c);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(starts, expected);
  EXPECT_EQ(run.EndCall(), count > 0 ? setups.back() + 15 + 29 : 2);
}

INSTANTIATE_TEST_SUITE_P(Lists, BurstVisitPlay, ::testing::Values(0, 1, 8));

}  // namespace
}  // namespace egofam
