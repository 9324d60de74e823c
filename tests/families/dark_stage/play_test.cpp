// Effects 0445 and 0106 played with 1, 3, 8 and 32 targets: the stage's
// darkening, the bystanders of list 16 faded out and hidden (targets never)
// and given back, the draw mode, the bursts; 0445's shots, one per hit of
// the action, each reporting the hit on every target 90 calls after it, the
// first at the centre and a busy slot holding its shot back; 0106's one
// burst, three sounds and one hit report; the screen restored and the
// traces of both builds equal. Calls count from 1 (the main program's first
// call).
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "tests/common/ego_member_fixture.h"
#include "family_members.h"  // fxtest::kFamilyMembers, from the build

namespace {

using egofam::Playthrough;

constexpr int kBystanders[] = {40, 41, 42};

host::World StageWorld(int targets, int hits = 1) {
  host::World w = fxtest::WorldWithTargets(targets);
  w.battle.list16 = {0};
  for (int t : w.battle.targets) w.battle.list16.push_back(t);
  for (int b : kBystanders) w.battle.list16.push_back(b);
  for (int t : w.battle.targets) {
    w.battle.hits[t] = hits;
    w.characters.positions[t] = host::Place{4.0f * t - 30.0f, 2.0f * t, 50.0f + t};
  }
  return w;
}

Playthrough PlayStage(const char* name, host::World w, bool dll = false,
                      std::function<void(host::HostCore&)> models = nullptr) {
  egofam::PlaySetup s;
  s.world = std::move(w);
  s.models = std::move(models);
  s.max_frames = 4000;
  return egofam::Play(name, std::move(s), dll);
}

// (call, character, alpha) of every CharacterFade.
std::vector<std::tuple<int, int, float>> Fades(const Playthrough& p) {
  std::vector<std::tuple<int, int, float>> out;
  for (const host::Event* e : p.Calls("CharacterFade"))
    out.push_back({p.Call(e->frame), e->Int("character"), e->Float("alpha")});
  return out;
}

// The stage both effects share: the bystanders (character 0, the caster, is
// one of list 16 too) faded out at call 11 and hidden at call 51, shown and
// faded in at `back`; the draw mode 1 at call 12 and 0 at `restore`.
void ExpectStage(const Playthrough& p, int back, int restore) {
  std::vector<std::tuple<int, int, float>> want;
  std::vector<int> party = {0, 40, 41, 42};
  for (int c : party) want.push_back({11, c, 0.0f});
  for (int c : party) want.push_back({back, c, 1.0f});
  EXPECT_EQ(Fades(p), want);
  std::vector<std::tuple<int, int, int>> visible, want_visible;
  for (const host::Event* e : p.Calls("CharacterSetVisible"))
    visible.push_back({p.Call(e->frame), e->Int("character"), e->Int("visible")});
  for (int c : party) want_visible.push_back({51, c, 0});
  for (int c : party) want_visible.push_back({back, c, 1});
  EXPECT_EQ(visible, want_visible);
  std::vector<std::pair<int, int>> modes;
  for (const host::Event* e : p.Calls("DrawSetMode")) modes.push_back({p.Call(e->frame), e->Int("mode")});
  EXPECT_EQ(modes, (std::vector<std::pair<int, int>>{{12, 1}, {restore, 0}}));
  EXPECT_EQ(p.host->world().draw.draw_mode, 0);
  // Dark from call 11, fully dark 20 calls later, back to 1.0 by the end.
  EXPECT_FALSE(egofam::FactorCalls(p, 0.0f, 0.0f, 0.0f, 1.0f).empty());
  const auto white = egofam::FactorCalls(p, 1.0f, 1.0f, 1.0f, 1.0f);
  ASSERT_FALSE(white.empty());
  EXPECT_GT(white.back(), restore);
  EXPECT_EQ(p.Calls("SceneNotifyB").size(), 1u);
  EXPECT_EQ(p.Calls("SceneNotifyA").size(), 1u);
}

struct Case {
  int targets;
  int hits;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.targets << " targets, " << c.hits << " hits"; }

class Spell0445Play : public ::testing::TestWithParam<Case> {};

TEST_P(Spell0445Play, OneShotPerHitEachHittingEveryTarget) {
  const Case c = GetParam();
  const Playthrough p = PlayStage("spell_0445", StageWorld(c.targets, c.hits));
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const host::World w = StageWorld(c.targets, c.hits);
  // The shots at calls 173, 259, ...: program 0 for each, after the
  // opening's programs 2 and 1.
  std::vector<int> starts = {1, 51}, programs = {2, 1};
  for (int k = 0; k < c.hits; ++k) {
    starts.push_back(173 + 86 * k);
    programs.push_back(0);
  }
  EXPECT_EQ(p.InstanceStarts(), starts);
  EXPECT_EQ(p.InstancePrograms(), programs);
  // Every shot reports the hit on all targets with mode 32, 90 calls later.
  std::vector<std::tuple<int, int, int, int>> hits, want;
  for (const host::Event* e : p.Calls("BattleHit"))
    hits.push_back({p.Call(e->frame), e->Int("source"), e->Int("target"), e->Int("kind")});
  for (int k = 0; k < c.hits; ++k)
    for (int t : w.battle.targets) want.push_back({173 + 86 * k + 90, 0, t, 32});
  EXPECT_EQ(hits, want);
  // The first shot plays at the centre of the targets (10 below it), the
  // others scattered about it.
  if (c.hits > 0 && c.targets > 0) {
    const auto first = p.FirstStepMatrix(2);
    ASSERT_EQ(first.size(), 16u);
    float cx = 0, cy = 0, cz = 0;
    for (int t : w.battle.targets) {
      const host::Place& h = w.characters.positions.at(t);
      cx += h.x, cy += h.y, cz += h.z;
    }
    const float n = static_cast<float>(c.targets);
    EXPECT_NEAR(first[12], cx / n, 1e-3f);
    EXPECT_NEAR(first[13], cy / n - 10.0f, 1e-3f);
    EXPECT_NEAR(first[14], cz / n, 1e-3f);
    for (int k = 1; k < c.hits; ++k) {
      const auto m = p.FirstStepMatrix(2 + k);
      ASSERT_EQ(m.size(), 16u);
      EXPECT_TRUE(m[12] != first[12] || m[14] != first[14]) << k;
      // (r - 0.99) x 80 - 40 and (r - 0.99) x 40 - 20 for r in [1, 2).
      EXPECT_LE(std::abs(m[12] - first[12]), 40.81f);
      EXPECT_LE(std::abs(m[13] - first[13]), 20.41f);
      EXPECT_LE(std::abs(m[14] - first[14]), 40.81f);
    }
  }
  // Motion 114 with the last shot (or with no hit at once, in the call that
  // asked for the hits); the stage given back once the motion has ended and
  // 105 calls have passed since step 60, which follows the last shot in the
  // next call (with no hit in the same call).
  const int motion = c.hits > 0 ? 173 + 86 * (c.hits - 1) : 173;
  const int step60 = c.hits > 0 ? motion + 1 : motion;
  EXPECT_EQ(p.CallsOf("CharacterStartMotion"), (std::vector<int>{motion}));
  ASSERT_EQ(p.Calls("CharacterSetState").size(), 1u);
  EXPECT_GE(p.Call(p.Calls("CharacterSetState")[0]->frame), step60);
  ExpectStage(p, step60 + 105, step60 + 120);
}

INSTANTIATE_TEST_SUITE_P(Hits, Spell0445Play,
                         ::testing::Values(Case{1, 1}, Case{3, 3}, Case{8, 7}, Case{32, 7}, Case{3, 0}, Case{0, 1}));

// A slot still waiting for its particle when its turn comes again holds the
// shot back until the slot is free.
TEST(Spell0445, BusySlotDelaysItsShot) {
  host::World w = StageWorld(1, 7);
  w.particles.lifetime = 600;
  const Playthrough p = PlayStage("spell_0445", std::move(w));
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const auto starts = p.InstanceStarts();
  ASSERT_EQ(starts.size(), 9u);
  // Shots 1 to 5 use the five slots in turn; shot 6 reuses shot 1's slot.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(starts[2 + k], 173 + 86 * k);
  EXPECT_GT(starts[7], 173 + 86 * 5);
}

class Spell0106Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0106Play, OneBurstThreeSoundsOneHit) {
  const Playthrough p = PlayStage("spell_0106", StageWorld(GetParam()));
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_EQ(p.InstanceStarts(), (std::vector<int>{1, 51, 173}));
  EXPECT_EQ(p.InstancePrograms(), (std::vector<int>{2, 1, 0}));
  std::vector<std::pair<int, int>> sounds;
  for (const host::Event* e : p.Calls("SoundPlayAt")) sounds.push_back({p.Call(e->frame), p.SoundIndex(*e)});
  for (const host::Event* e : p.Calls("SoundPlay")) sounds.push_back({p.Call(e->frame), p.SoundIndex(*e)});
  std::sort(sounds.begin(), sounds.end());
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{1, 0}, {51, 2}, {173, 1}, {173, 3}}));
  std::vector<std::tuple<int, int, int, int>> hits;
  for (const host::Event* e : p.Calls("BattleHit"))
    hits.push_back({p.Call(e->frame), e->Int("source"), e->Int("target"), e->Int("kind")});
  EXPECT_EQ(hits, (std::vector<std::tuple<int, int, int, int>>{{263, 0, -5, 0}}));
  ExpectStage(p, 278, 293);
  // The actors drawn in every call from the darkening to the restore.
  const auto draws = p.CallsOf("ActorDrawBegin");
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.front(), 11);
  EXPECT_EQ(draws.back(), 292);
  EXPECT_EQ(draws.size(), 282u);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0106Play, ::testing::Values(1, 3, 8, 32));

TEST(DarkStage, SharedObjectAndDllTracesAgree) {
  for (const char* name : fxtest::kFamilyMembers) {
    host::TraceTape traces[2];
    for (int dll = 0; dll < 2; ++dll) {
      Playthrough p = PlayStage(name, StageWorld(8, 3), dll != 0);
      ASSERT_NE(p.host, nullptr) << name;
      traces[dll] = p.CloseWithTape();
    }
    EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1])) << name;
  }
}

}  // namespace
