// Effect 0146 played with 1, 3, 8 and 32 targets: the screen to half and
// the bystanders of list 16 faded (never the targets or the caster, who are
// the effect's participants), the glow, gather and core programs at point 17
// of the first target, eight stars thrown 3 to 6 calls apart and landing
// around that point, the first seven with a random reaction of the first
// target and the eighth with its state handed back and the hit, the party
// and the screen given back; the core four times larger for kinds 4232,
// 4233 and 4236; the actors drawn every call, in scene 0x161000F only from
// the tenth call of the core's wait; a star that never lands keeps the
// effect running; both builds trace alike. Calls count from 1 (the main
// program's first call).
#include <cmath>
#include <map>
#include <tuple>

#include "tests/common/curve_cast_fixture.h"
#include "tests/common/ego_member_fixture.h"

namespace {

using egofam::Playthrough;

constexpr int kCaster = 0;  // the default world's caster
constexpr int kHandle = 0x1000;
constexpr int kDarkScene = 0x161000F;

host::World World0146(int targets, std::vector<int> bystanders = {40, 41, 42}) {
  host::World w = fxtest::WorldWithTargets(targets);
  w.battle.list16 = {kCaster};
  for (int t : w.battle.targets) w.battle.list16.push_back(t);
  for (int b : bystanders) w.battle.list16.push_back(b);
  for (int t : w.battle.targets) w.characters.positions[t] = host::Place{4.0f * t - 30.0f, 2.0f * t, 50.0f + t};
  w.characters.positions[kCaster] = host::Place{-5.0f, 1.0f, -9.0f};
  return w;
}

Playthrough Play0146(host::World w, bool dll = false, int max_frames = 1500) {
  egofam::PlaySetup s;
  s.world = std::move(w);
  s.max_frames = max_frames;
  return egofam::Play("spell_0146", std::move(s), dll);
}

// (call, character, alpha, frames) of every CharacterFade.
std::vector<std::tuple<int, int, float, int>> Fades(const Playthrough& p) {
  std::vector<std::tuple<int, int, float, int>> out;
  for (const host::Event* e : p.Calls("CharacterFade"))
    out.push_back({p.Call(e->frame), e->Int("character"), e->Float("alpha"), e->Int("frames")});
  return out;
}

// Point 17 of a character as the host reports it.
std::array<float, 3> Point17(const host::World& w, int c) {
  const host::Place h = w.characters.PositionOf(c);
  return {h.x, h.y + 17.0f, h.z};
}

void Clean(const Playthrough& p) {
  egofam::ExpectCleanEnd(p);
  EXPECT_TRUE(p.H().Findings().empty()) << p.H().Findings().front();
  EXPECT_EQ(p.result.work_areas, p.result.work_areas_freed);
}

class Spell0146Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0146Play, EightStarsLandAroundTheFirstTarget) {
  const int n = GetParam();
  const host::World w = World0146(n);
  const Playthrough p = Play0146(w);
  Clean(p);
  if (HasFatalFailure()) return;
  const int first = w.battle.targets[0];

  // The participants (caster and targets) taken from the host.
  EXPECT_EQ(p.CallsOf("EffectGetParticipants"), (std::vector<int>{1}));

  // The screen to half at once (colour w kept), black with the core, back
  // to the saved values by the end.
  const auto half = egofam::FactorCalls(p, 0.5f, 0.5f, 0.5f, 1.0f);
  ASSERT_FALSE(half.empty());
  EXPECT_LT(half.front(), 40);
  EXPECT_EQ(egofam::FactorCalls(p, 0.0f, 0.0f, 0.0f, 0.0f).front(), 51);
  egofam::ExpectSceneRestored(p, w);

  // Programs 1, 3 and 0 on the gathering point, then program 2 with every
  // landing star.
  const std::vector<int> programs = p.InstancePrograms();
  ASSERT_EQ(programs.size(), 11u);
  EXPECT_EQ(std::vector<int>(programs.begin(), programs.begin() + 3), (std::vector<int>{1, 3, 0}));
  const std::vector<int> starts = p.InstanceStarts();
  EXPECT_EQ(std::vector<int>(starts.begin(), starts.begin() + 3), (std::vector<int>{16, 46, 51}));
  const std::array<float, 3> point = Point17(w, first);
  const auto glow = p.FirstStepMatrix(0);
  ASSERT_EQ(glow.size(), 16u);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(glow[12 + i], point[i]) << i;

  // Sound 0 at the start, sound 1 with the stars, both at the point.
  std::vector<std::pair<int, int>> sounds;
  for (const host::Event* e : p.Calls("SoundPlayAt")) {
    sounds.emplace_back(p.Call(e->frame), p.SoundIndex(*e));
    EXPECT_EQ(e->Floats("position"), (std::vector<float>{point[0], point[1], point[2], 1.0f}));
  }
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{1, 0}, {101, 1}}));

  // Eight stars, each prepared 3 to 6 calls after the one before, thrown
  // from 300 above the point; each lands (its program 2) within 25 of the
  // point in x and z.
  const auto setups = p.CallsOf("ThCstSetup");
  ASSERT_EQ(setups.size(), 8u);
  for (size_t k = 1; k < setups.size(); ++k) {
    EXPECT_GE(setups[k] - setups[k - 1], 3) << k;
    EXPECT_LE(setups[k] - setups[k - 1], 6) << k;
  }
  for (const host::Event* e : p.Calls("ThCstSetup")) {
    EXPECT_EQ(e->Int("count"), 1);
    EXPECT_EQ(e->Int("size"), 64);
  }
  for (size_t k = 3; k < 11; ++k) {
    EXPECT_EQ(programs[k], 2);
    const auto m = p.FirstStepMatrix(k);
    ASSERT_EQ(m.size(), 16u);
    EXPECT_LE(std::abs(m[12] - point[0]), 25.51f) << k;
    EXPECT_FLOAT_EQ(m[13], point[1]) << k;
    EXPECT_LE(std::abs(m[14] - point[2]), 25.51f) << k;
  }
  const auto& curves = p.H().Get<host::Curves>().curves;
  ASSERT_EQ(curves.size(), 8u);
  for (const auto& [record, c] : curves) {
    ASSERT_EQ(c.points.size(), 1u);
    EXPECT_FLOAT_EQ(c.points[0][1], point[1]);
  }

  // The first seven landings each play a reaction of the first target, the
  // eighth hands its state back and reports the hit, with the effect's
  // handle first.
  const auto reactions = p.Calls("CharacterPlayHitReaction");
  ASSERT_EQ(reactions.size(), 7u);
  for (size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(reactions[k]->Int("character"), first);
    EXPECT_GE(reactions[k]->Int("reaction"), 13);
    EXPECT_LE(reactions[k]->Int("reaction"), 16);
    EXPECT_EQ(reactions[k]->Int("mode"), 1);
    EXPECT_EQ(p.Call(reactions[k]->frame), starts[3 + k]);
  }
  std::vector<std::tuple<int, int, int, int>> hits;
  for (const host::Event* e : p.Calls("BattleHit"))
    hits.push_back({p.Call(e->frame), e->Int("source"), e->Int("target"), e->Int("kind")});
  EXPECT_EQ(hits, (std::vector<std::tuple<int, int, int, int>>{{starts[10], kHandle, first, 0}}));
  std::vector<std::pair<int, int>> states;
  for (const host::Event* e : p.Calls("CharacterSetState")) states.emplace_back(p.Call(e->frame), e->Int("character"));
  EXPECT_EQ(states, (std::vector<std::pair<int, int>>{{starts[10], first}}));
  std::vector<std::pair<int, int>> draw_params;
  for (const host::Event* e : p.Calls("CharacterSetDrawParam"))
    draw_params.emplace_back(e->Int("character"), e->Int("param"));
  EXPECT_EQ(draw_params, (std::vector<std::pair<int, int>>{{first, 0}}));

  // The bystanders (not the caster, not any target) faded out at once, and
  // shown and faded back in 25 calls after the last star left (its throw is
  // prepared in the next call).
  const int back = setups.back() - 1 + 25;
  std::vector<std::tuple<int, int, float, int>> want;
  for (int b : {40, 41, 42}) want.push_back({1, b, 0.0f, 10});
  for (int b : {40, 41, 42}) want.push_back({back, b, 1.0f, 15});
  EXPECT_EQ(Fades(p), want);
  std::vector<std::pair<int, int>> visible;
  for (const host::Event* e : p.Calls("CharacterSetVisible")) visible.emplace_back(p.Call(e->frame), e->Int("character"));
  EXPECT_EQ(visible, (std::vector<std::pair<int, int>>{{back, 40}, {back, 41}, {back, 42}}));

  // Draw mode 1 in each call of the core's wait, 0 at the end; the actors
  // drawn in every call until the screen fades back.
  std::vector<std::pair<int, int>> modes;
  for (const host::Event* e : p.Calls("DrawSetMode")) modes.emplace_back(p.Call(e->frame), e->Int("mode"));
  EXPECT_EQ(modes, (std::vector<std::pair<int, int>>{{47, 1}, {48, 1}, {49, 1}, {50, 1}, {51, 1}, {back + 15, 0}}));
  const auto draws = p.CallsOf("ActorDrawBegin");
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.front(), 1);
  EXPECT_EQ(draws.back(), back + 14);
  EXPECT_EQ(draws.size(), static_cast<size_t>(back + 14));
  EXPECT_EQ(p.Calls("SceneNotifyB").size(), 1u);
  EXPECT_EQ(p.Calls("SceneNotifyA").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0146Play, ::testing::Values(1, 3, 8, 32));

// The core's scale by the first target's kind: four times larger for
// kinds 4232, 4233 and 4236.
TEST(Spell0146Core, FourTimesLargerForThreeKinds) {
  auto core_row = [](int kind) {
    host::World w = World0146(3);
    w.characters.kinds[1] = kind;
    w.characters.kinds[kCaster] = 4232;  // only the first target counts
    const Playthrough p = Play0146(w);
    EXPECT_EQ(p.result.status, host::kEnded) << kind;
    const auto m = p.FirstStepMatrix(2);
    EXPECT_EQ(m.size(), 16u);
    return m.size() == 16u ? std::hypot(m[0], m[1], m[2]) : 0.0f;
  };
  const float plain = core_row(0);
  ASSERT_GT(plain, 0.0f);
  const struct {
    int kind;
    float factor;
  } cases[] = {{4232, 4.0f}, {4233, 4.0f}, {4236, 4.0f}, {4234, 1.0f}, {4231, 1.0f}, {1, 1.0f}};
  for (const auto& c : cases) EXPECT_NEAR(core_row(c.kind) / plain, c.factor, 1e-4f) << c.kind;
}

// In scene 0x161000F the actors are drawn from the tenth call of the core's
// wait on; the draw flag goes off with the screen's fade back in any scene.
TEST(Spell0146Draw, DarkSceneDrawsFromTheTenthCallOfTheWait) {
  host::World w = World0146(3);
  w.scene.scene_id = kDarkScene;
  const Playthrough p = Play0146(w);
  Clean(p);
  if (HasFatalFailure()) return;
  const auto draws = p.CallsOf("ActorDrawBegin");
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.front(), 61);  // the wait's calls are 52 to 101
  const int last = p.CallsOf("DrawSetMode").back() - 1;
  EXPECT_EQ(draws.back(), last);
  EXPECT_EQ(draws.size(), static_cast<size_t>(last - 60));
  EXPECT_EQ(p.CallsOf("BattleGetSceneId"), (std::vector<int>{1, 61}));
}

// With no target the stars land around the caster's point 17 (never a null
// actor), and there is no one to react or be hit.
TEST(Spell0146NoTarget, StarsLandAroundTheCaster) {
  const host::World w = World0146(0);
  const Playthrough p = Play0146(w);
  Clean(p);
  if (HasFatalFailure()) return;
  const std::array<float, 3> point = Point17(w, kCaster);
  const auto points = p.Calls("ActorGetPointPosition");
  ASSERT_EQ(points.size(), 1u);
  EXPECT_NE(points[0]->Word(0), 0u);
  EXPECT_EQ(p.Instances().size(), 11u);
  EXPECT_FLOAT_EQ(p.FirstStepMatrix(0)[13], point[1]);
  EXPECT_TRUE(p.Calls("CharacterPlayHitReaction").empty());
  EXPECT_TRUE(p.Calls("BattleHit").empty());
  EXPECT_TRUE(p.Calls("CharacterSetState").empty());
  EXPECT_TRUE(p.Calls("CharacterSetDrawParam").empty());
  EXPECT_EQ(Fades(p).size(), 6u) << "the three bystanders, out and in";
}

// The faded list keeps 16: with 20 bystanders the first 16 are faded out
// and back in, and the other four are left as they are. With 32 targets
// the ones past the runtime's eight-record group are still participants.
TEST(Spell0146Party, SixteenFadedAndEveryOneGivenBack) {
  std::vector<int> bystanders;
  for (int b = 100; b < 120; ++b) bystanders.push_back(b);
  const Playthrough p = Play0146(World0146(32, bystanders));
  Clean(p);
  if (HasFatalFailure()) return;
  std::map<int, std::vector<float>> by_character;
  for (const auto& [call, c, alpha, frames] : Fades(p)) by_character[c].push_back(alpha);
  ASSERT_EQ(by_character.size(), 16u);
  EXPECT_EQ(by_character.begin()->first, 100);
  EXPECT_EQ(by_character.rbegin()->first, 115);
  for (const auto& [c, alphas] : by_character) EXPECT_EQ(alphas, (std::vector<float>{0.0f, 1.0f})) << c;
  EXPECT_EQ(p.Calls("CharacterSetVisible").size(), 16u);
}

// A star whose throw never reports its landing keeps its task: the effect
// does not end, and without the eighth landing there is no hit.
TEST(Spell0146Landing, AStarThatNeverLandsKeepsTheEffect) {
  host::World w = World0146(3);
  w.curves.thread_updates = {12, 12, 12, 0};
  const Playthrough p = Play0146(w, false, 600);
  ASSERT_NE(p.host, nullptr);
  EXPECT_NE(p.result.status, host::kEnded);
  EXPECT_EQ(p.Calls("ThCstSetTotal").size(), 7u);
  EXPECT_EQ(p.Calls("CharacterPlayHitReaction").size(), 7u);
  EXPECT_TRUE(p.Calls("BattleHit").empty());
}

// The landed stars are counted anew in a second play of the loaded effect
// on the same host: its eighth landing reports the hit again.
TEST(Spell0146Load, SecondPlayCountsItsOwnStars) {
  auto plugin = egofam::Open("spell_0146");
  ASSERT_NE(plugin, nullptr);
  host::HostCore h(World0146(3));
  const curvetest::LoadedPlay first = curvetest::PlayOn(*plugin, h);
  const curvetest::LoadedPlay second = curvetest::PlayOn(*plugin, h);
  for (const curvetest::LoadedPlay* run : {&first, &second}) {
    ASSERT_EQ(run->result.status, host::kEnded) << run->result.message;
    EXPECT_TRUE(run->result.failures.empty()) << run->result.failures.front();
    EXPECT_EQ(run->hits.size(), 1u);
  }
  EXPECT_EQ(h.CallsTo("CharacterPlayHitReaction").size(), 14u);
}

TEST(Spell0146Trace, SharedObjectAndDllAgree) {
  for (int n : {3, 32}) {
    host::TraceTape so = Play0146(World0146(n), false).CloseWithTape();
    host::TraceTape dll = Play0146(World0146(n), true).CloseWithTape();
    EXPECT_TRUE(fxtest::SameTrace(so, dll)) << n;
  }
}

}  // namespace
