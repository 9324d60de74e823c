// The Bezier-shot members played through the test host: the launches and
// their hits, the caster's hit at each arrival, the burst size by the hit
// amount, the caster motion after the last launch, the scene's dimming and
// its return, nothing left cached or running at the end, and the same calls
// from the shared object and the DLL. Frames count from the set-up frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/common/on_loaded_fixture.h"
#include "family_members.h"  // fxtest::kFamilyMembers, from the build

namespace onloaded {
namespace {

struct Member {
  const char* name;
  bool per_hit;
  int launch_program;
  int impact_programs[3];  // small, medium, large
  int impact_mode;         // the caster's hit
  int fade_back_delay;     // of the single shot; per hit 25 n + 21
};

void PrintTo(const Member& m, std::ostream* os) { *os << m.name; }

const Member kPerHit[] = {{"spell_0491", true, 0, {1, 2, 2}, 2, 0}, {"spell_0347", true, 0, {2, 1, 1}, 2, 0}};
const Member kSingle[] = {{"spell_0135", false, 0, {1, 2, 2}, 0, 54}, {"spell_0133", false, 1, {0, 2, 2}, 0, 54}};

// The world with sprites in the manager's sprite items, so that the ribbons
// draw (and must be given back).
host::World ShotWorld(int targets) {
  host::World w = BaseWorld(targets);
  w.particles.handle_sprite_frames = 2;
  return w;
}

struct Hit {
  int frame;
  uint32_t target, kind;
  bool operator==(const Hit&) const = default;
};
std::vector<Hit> Hits(const PlayRun& run) {
  std::vector<Hit> out;
  for (const HostCall* c : run.Of("BattleHit")) {
    EXPECT_EQ(c->words[0], 0u) << "the caster reports every hit";
    out.push_back({c->frame, c->words[1], c->words[2]});
  }
  return out;
}

// The shots' timeline for the characters `shots` (shot i launched on frame
// L = 1 + 25 i, or 1 for the single shot): the hit character's hit on L + 16,
// the caster's (character 0) on L + 28.
std::vector<Hit> WantHits(const std::vector<int>& shots, int impact_mode) {
  std::vector<Hit> want;
  for (size_t i = 0; i < shots.size(); ++i) {
    const int l = 1 + 25 * static_cast<int>(i);
    want.push_back({l + 16, static_cast<uint32_t>(shots[i]), 0});
    want.push_back({l + 28, 0, static_cast<uint32_t>(impact_mode)});
  }
  std::stable_sort(want.begin(), want.end(), [](const Hit& a, const Hit& b) { return a.frame < b.frame; });
  return want;
}

// The frames of the back fade's factor changes (after the in-fade's 8).
std::vector<int> FadeFrames(const PlayRun& run) {
  std::vector<int> out;
  for (const HostCall* c : run.Of("ColorFactorsSet")) out.push_back(c->frame);
  if (!out.empty()) out.pop_back();  // the end routine's
  return out;
}
std::vector<int> WantFade(int back_delay) {
  std::vector<int> want;
  for (int f = 1; f <= 8; ++f) want.push_back(f);
  for (int f = back_delay + 1; f <= back_delay + 16; ++f) want.push_back(f);
  return want;
}

// "<member>_<n>_targets".
std::string CaseName(const ::testing::TestParamInfo<std::tuple<Member, int>>& info) {
  std::string name = std::get<0>(info.param).name;
  name += '_';
  name += std::to_string(std::get<1>(info.param));
  name += "_targets";
  return name;
}

class PerHit : public ::testing::TestWithParam<std::tuple<Member, int>> {};

TEST_P(PerHit, ShootsFromEveryHitCharacter) {
  const auto& [m, n] = GetParam();
  const PlayRun run = Play(m.name, ShotWorld(n));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, m.name);
  EXPECT_EQ(run.FramesOf("HitListGetForShot"), std::vector<int>{0});

  // The hit list is the targets 1 to n: one shot each, 25 frames apart.
  std::vector<int> shots;
  for (int t = 1; t <= n; ++t) shots.push_back(t);
  EXPECT_EQ(Hits(run), WantHits(shots, m.impact_mode));

  // Launch programs on L, impact programs (small amount) on L + 28.
  std::vector<int> launches, impacts, want_launches, want_impacts;
  for (const Strike& s : run.strikes) {
    if (s.program == m.launch_program && s.trigger == 16) launches.push_back(s.first_step);
    if (s.program == m.impact_programs[0] && s.trigger == 0) impacts.push_back(s.first_step);
  }
  for (int i = 0; i < n; ++i) {
    want_launches.push_back(1 + 25 * i);
    want_impacts.push_back(29 + 25 * i);
  }
  EXPECT_EQ(launches, want_launches);
  EXPECT_EQ(impacts, want_impacts);
  EXPECT_EQ(run.strikes.size(), static_cast<size_t>(2 * n));
  // Each launch plays its sound on its first step.
  EXPECT_EQ(run.FramesOf("SoundPlay"), want_launches);

  // Caster motion 106 once the last launch is 1 frame past: 25 (n - 1) + 1
  // frames of wait, then the motion.
  const auto motions = run.Of("CharacterStartMotion");
  ASSERT_EQ(motions.size(), 1u);
  EXPECT_EQ(motions[0]->args, "[0,106]");
  EXPECT_EQ(motions[0]->frame, 25 * (n - 1) + 2);

  // The scene dims over 8 frames and comes back after 25 n + 21.
  EXPECT_EQ(FadeFrames(run), WantFade(25 * n + 21));
  EXPECT_GT(run.EndReport(), 25 * n + 21 + 16);
}

INSTANTIATE_TEST_SUITE_P(Members, PerHit, ::testing::Combine(::testing::ValuesIn(kPerHit), ::testing::Values(1, 3, 8, 32)),
                         CaseName);

class Single : public ::testing::TestWithParam<std::tuple<Member, int>> {};

TEST_P(Single, ShootsOnceFromTheFirstTarget) {
  const auto& [m, n] = GetParam();
  const PlayRun run = Play(m.name, ShotWorld(n));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 1, false}, m.name);
  EXPECT_TRUE(run.Of("HitListGetForShot").empty());
  EXPECT_EQ(Hits(run), WantHits({1}, m.impact_mode));
  ASSERT_EQ(run.strikes.size(), 2u);
  EXPECT_EQ(run.strikes[0].program, m.launch_program);
  EXPECT_EQ(run.strikes[0].first_step, 1);
  EXPECT_EQ(run.strikes[1].program, m.impact_programs[0]);
  EXPECT_EQ(run.strikes[1].first_step, 29);
  EXPECT_TRUE(run.Of("CharacterStartMotion").empty());
  EXPECT_EQ(FadeFrames(run), WantFade(m.fade_back_delay));
}

INSTANTIATE_TEST_SUITE_P(Members, Single, ::testing::Combine(::testing::ValuesIn(kSingle), ::testing::Values(1, 3, 8, 32)),
                         CaseName);

// The burst at the caster: 24, 32 or 64 sprites by the amount the host
// writes through the member's argument (one normalised direction each), and
// the impact program of the amount's class.
TEST(BezierShot, BurstFollowsTheHitAmount) {
  struct Case {
    int amount, size, amount_class;
  } cases[] = {{0, 24, 0}, {25, 24, 0}, {-99, 24, 0}, {-100, 32, 1}, {-499, 32, 1}, {-500, 64, 2}, {-2000, 64, 2}};
  for (const Member& m : kPerHit) {
    for (const Case& c : cases) {
      host::World w = ShotWorld(1);
      w.battle.hit_amount = c.amount;
      const PlayRun run = Play(m.name, w);
      ASSERT_EQ(run.result.status, host::kEnded) << m.name << " " << c.amount << ": " << run.result.message;
      EXPECT_EQ(run.FramesOf("VecNormalize"), std::vector<int>(static_cast<size_t>(c.size), 29))
          << m.name << " " << c.amount;
      const auto asked = run.Of("TargetGetHitAmount");
      ASSERT_EQ(asked.size(), 1u);
      // The amount comes back through the fourth argument (0491) or the third (0347).
      const bool fourth = std::string(m.name) == "spell_0491";
      EXPECT_EQ(asked[0]->words[2] == 0, fourth) << m.name;
      EXPECT_EQ(asked[0]->words[3] == 0, !fourth) << m.name;
      ASSERT_EQ(run.strikes.size(), 2u);
      EXPECT_EQ(run.strikes[1].program, m.impact_programs[c.amount_class]) << m.name << " " << c.amount;
    }
  }
  // The single shot's share of the hits is 0 in this host: small.
  for (const Member& m : kSingle) {
    host::World w = ShotWorld(3);
    w.battle.hit_amount = -1000;
    const PlayRun run = Play(m.name, w);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    EXPECT_EQ(run.FramesOf("VecNormalize"), std::vector<int>(24, 29)) << m.name;
  }
}

// An empty hit list starts no shot: the caster motion starts at once, the
// scene comes back after 21 frames.
TEST(BezierShot, EmptyHitList) {
  for (const Member& m : kPerHit) {
    host::World w = ShotWorld(3);
    w.battle.shot_hit_list = std::vector<int>{};
    const PlayRun run = Play(m.name, w);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    EXPECT_TRUE(run.strikes.empty());
    EXPECT_TRUE(run.Of("BattleHit").empty());
    EXPECT_EQ(run.FramesOf("CharacterStartMotion"), std::vector<int>{1});
    EXPECT_EQ(FadeFrames(run), WantFade(21));
  }
}

// A hit list of other characters and of more entries than there are shots:
// a character outside the targets is shot from the first target but takes
// its own hit, and every entry past the 32nd is shot as well.
TEST(BezierShot, HitListBeyondTheShots) {
  host::World w = ShotWorld(3);
  std::vector<int> list;
  for (int i = 0; i < 40; ++i) list.push_back(i % 4 == 3 ? 9 : 1 + i % 4);
  w.battle.shot_hit_list = list;
  const PlayRun run = Play(kPerHit[0].name, w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(Hits(run), WantHits(list, 2));
  EXPECT_EQ(run.strikes.size(), 80u);
}

TEST(BezierShot, SharedObjectAndDllAgree) {
  for (const char* name : fxtest::kFamilyMembers) {
    Request rq;
    rq.plugin = name;
    rq.world = ShotWorld(3);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
