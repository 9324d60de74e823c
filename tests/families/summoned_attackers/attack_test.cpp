// Effects 0349 and 0591 played through the test host: three figures made
// from the extra model, each of the first three targets attacked twice, 30
// frames apart, by the figure of its own number (the figure shown, its
// ground burst, the impact at the target with its sound and its hit or
// reaction); figures without a target stay hidden; the targets after the
// third take what the third takes; the tint; 0349's rings, shake and its
// wait for caster motion 202; everything released and the end reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {

constexpr int kFirst = 1;  // fixture frame of script frame 0

struct MemberCase {
  const char* name;
  const char* plugin;
  int script_frames;
  int impact_sound;
  int tint_back;  // frame the tint starts back
};
constexpr MemberCase kMembers[] = {{"spell_0349", "spell_0349", 190, 1, 145},
                                   {"spell_0591", "spell_0591", 135, 0, 105}};

std::string Figure(int k) { return "\"object:4271." + std::to_string(k) + "\""; }

// The attack of figure t: its ground burst and its impact, in start order.
struct Attack {
  const Strike* ground = nullptr;
  const Strike* impact = nullptr;
};

std::vector<Attack> Attacks(const PlayRun& run) {
  std::vector<Attack> out;
  std::vector<const Strike*> grounds;
  for (const Strike& s : run.strikes) {
    if (s.program == 2 && s.per_frame == false && s.first_step > kFirst + 25 && !s.timed) grounds.push_back(&s);
    if (s.program == 0) out.push_back(Attack{nullptr, &s});
  }
  for (size_t k = 0; k < out.size() && k < grounds.size(); ++k) out[k].ground = grounds[k];
  return out;
}

// Each of the first three targets: two attacks by its own figure, the first
// 25 + 10t + 0..5 frames in and the second 30 frames later (+ 0..5), each
// with the ground burst 2 frames and the impact 6 frames after it; the
// second always hits (mode 0), the first hits with mode 8 or only plays
// reaction 14; every later target takes what the third takes.
void CheckAttacks(const PlayRun& run, const host::World& w, const MemberCase& m, const std::string& label) {
  const int n = static_cast<int>(w.battle.targets.size());
  const int attacked = n < 3 ? n : 3;
  const std::vector<Attack> attacks = Attacks(run);
  ASSERT_EQ(attacks.size(), static_cast<size_t>(2 * attacked)) << label;

  std::map<int, std::vector<std::pair<int, int>>> hits;  // character -> (frame, mode), reaction: mode -14
  for (const HostCall* c : run.Of("BattleHit"))
    hits[static_cast<int32_t>(c->words[1])].push_back({c->frame, static_cast<int32_t>(c->words[2])});
  for (const HostCall* c : run.Of("CharacterPlayHitReaction")) {
    EXPECT_EQ(c->args.substr(c->args.find(',')), ",14,1]") << label;
    hits[static_cast<int32_t>(c->words[0])].push_back({c->frame, -14});
  }
  for (auto& [character, list] : hits) std::sort(list.begin(), list.end());

  for (int t = 0; t < attacked; ++t) {
    const int character = w.battle.targets[t];
    const std::string at = label + " target " + std::to_string(t);
    std::vector<const Strike*> impacts;
    for (const Attack& a : attacks)
      if (a.impact->base.x == Position(w, character).x) impacts.push_back(a.impact);
    ASSERT_EQ(impacts.size(), 2u) << at;
    const int first = impacts[0]->first_step - 6 - kFirst, second = impacts[1]->first_step - 6 - kFirst;
    EXPECT_GE(first, 25 + 10 * t) << at;
    EXPECT_LE(first, 30 + 10 * t) << at;
    EXPECT_GE(second, 55 + 10 * t) << at;
    EXPECT_LE(second, 60 + 10 * t) << at;
    for (const Strike* s : impacts) {
      const Vec3 p = Position(w, character);
      ExpectVecNear(s->base, Vec3{p.x, HeightY(w, character) - 10.0f, p.z}, at);
      EXPECT_TRUE(s->timed) << at;
      EXPECT_GE(s->scale.x, 0.8f * 0.13f - 1e-6f) << at;
      EXPECT_LE(s->scale.x, 1.2f * 0.13f + 1e-6f) << at;
    }
    // The figure t is shown when its attacks start, and its ground bursts
    // carry its number.
    std::vector<int> shown;
    for (const HostCall* c : run.Of("ActorSetHidden"))
      if (c->args == "[" + Figure(t) + ",0]") shown.push_back(c->frame - kFirst);
    EXPECT_EQ(shown, (std::vector<int>{first, second})) << at;
    int grounds = 0;
    for (const Attack& a : attacks)
      if (a.ground != nullptr && a.ground->user == t &&
          (a.ground->first_step == kFirst + first + 2 || a.ground->first_step == kFirst + second + 2))
        ++grounds;
    EXPECT_EQ(grounds, 2) << at;

    const auto& got = hits[character];
    ASSERT_EQ(got.size(), 2u) << at;
    EXPECT_EQ(got[0].first, impacts[0]->first_step) << at;
    EXPECT_TRUE(got[0].second == 8 || got[0].second == -14) << at;
    EXPECT_EQ(got[1], (std::pair<int, int>{impacts[1]->first_step, 0})) << at;
  }
  for (int t = 3; t < n; ++t) {
    const int character = w.battle.targets[t];
    EXPECT_EQ(hits[character], hits[w.battle.targets[2]]) << label << " later target " << t;
  }
  // Figures without a target are never shown.
  for (int k = attacked; k < 3; ++k)
    for (const HostCall* c : run.Of("ActorSetHidden"))
      EXPECT_NE(c->args, "[" + Figure(k) + ",0]") << label << " figure " << k;

  // The impacts' sound: one placed sound each.
  int sounds = 0;
  for (const HostCall* c : run.Of("SoundPlayAt")) {
    EXPECT_EQ(c->item, m.impact_sound) << label;
    ++sounds;
  }
  EXPECT_EQ(sounds, 2 * attacked) << label;
}

void CheckFiguresAndEnd(const PlayRun& run, const MemberCase& m, const std::string& label) {
  EXPECT_EQ(run.FramesOf("ObjectCreate"), (std::vector<int>{kFirst, kFirst, kFirst})) << label;
  EXPECT_EQ(run.FramesOf("ActorRestore").size(), 3u) << label;
  EXPECT_EQ(run.FramesOf("ExtraResourceRelease").size(), 1u) << label;
  EXPECT_EQ(run.FramesOf("ExtraResourceReleasePart").size(), 1u) << label;
  const int released = run.FramesOf("ActorRestore").front();
  EXPECT_GE(released, kFirst + m.script_frames) << label;
  EXPECT_GE(run.EndReport(), released) << label;
  EXPECT_GE(run.EndReport(), run.LastRelease()) << label;
}

class SummonedAttackers : public ::testing::TestWithParam<std::tuple<MemberCase, int>> {};

TEST_P(SummonedAttackers, EachOfTheFirstThreeTargetsAttackedTwiceByItsOwnFigure) {
  const auto [m, targets] = GetParam();
  for (uint32_t seed : {1u, 2u, 3u}) {
    host::World w = BaseWorld(targets);
    w.effect.seed = seed;
    const PlayRun run = Play(m.plugin, w);
    const std::string label = std::string(m.name) + " seed " + std::to_string(seed);
    ASSERT_EQ(run.result.status, host::kEnded) << label << run.result.message;
    CheckAttacks(run, w, m, label);
    CheckFiguresAndEnd(run, m, label);
  }
}

INSTANTIATE_TEST_SUITE_P(Members, SummonedAttackers,
                         ::testing::Combine(::testing::ValuesIn(kMembers), ::testing::Values(0, 1, 3, 8, 32)),
                         CaseAndTargetsName());

// The tint: (1, 1, 1) down to (0.5, 0.65, 0.5) over frames 0 to 29 and back
// over 30 frames from the member's frame.
TEST(SummonedAttackersTint, DownAndBack) {
  for (const MemberCase& m : kMembers) {
    const PlayRun run = Play(m.plugin, BaseWorld(3));
    ASSERT_EQ(run.result.status, host::kEnded) << m.name << run.result.message;
    int low = -1, rising = -1, back = -1;
    for (const HostCall* c : run.Of("ScreenSetColorScale")) {
      if (low < 0 && c->numbers[0] == 0.5f) {
        low = c->frame;
        EXPECT_FLOAT_EQ(c->numbers[1], 0.65f) << m.name;
        EXPECT_FLOAT_EQ(c->numbers[2], 0.5f) << m.name;
      }
      if (low >= 0 && rising < 0 && c->numbers[0] > 0.5f) rising = c->frame;
      if (rising >= 0 && back < 0 && c->numbers[0] == 1.0f) back = c->frame;
    }
    EXPECT_EQ(low, kFirst + 29) << m.name;
    EXPECT_EQ(rising, kFirst + m.tint_back) << m.name;
    EXPECT_EQ(back, kFirst + m.tint_back + 29) << m.name;
  }
}

// 0349's rings of five bursts at the caster (program 2 from 11 to 17,
// program 3 at 105 + 3 to 26), its two sounds and its shake from 12.
TEST(Spell0349, RingsSoundsAndShake) {
  const host::World w = BaseWorld(1);
  const PlayRun run = Play("spell_0349", w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  std::vector<int> opening, closing;
  for (const Strike& s : run.strikes) {
    if (s.program == 2 && s.first_step < kFirst + 25) opening.push_back(s.first_step - kFirst);
    if (s.program == 3) closing.push_back(s.first_step - kFirst);
    if (s.program == 2 && s.first_step < kFirst + 25 || s.program == 3) {
      EXPECT_NEAR(s.base.x, Position(w, 0).x, 1e-4);
      EXPECT_NEAR(s.base.y, HeightY(w, 0), 1e-4);
    }
  }
  EXPECT_EQ(opening, (std::vector<int>{11, 13, 15, 16, 17}));
  EXPECT_EQ(closing, (std::vector<int>{108, 109, 119, 120, 131}));
  std::vector<std::pair<int, int>> sounds;
  for (const HostCall* c : run.Of("SoundPlay")) sounds.push_back({c->frame - kFirst, c->item});
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{0, 0}, {105, 2}}));
  const auto shakes = run.FramesOf("ScreenShakeSet");
  int first_moved = -1;
  for (const HostCall* c : run.Of("ScreenShakeSet"))
    if (first_moved < 0 && (c->numbers[0] != 0.0f || c->numbers[1] != 0.0f)) first_moved = c->frame - kFirst;
  EXPECT_EQ(first_moved, 12);
}

// In 0349 the timeline ends after frame 190 only once caster motion 202 has
// finished: with a 200-frame motion 202 (started at 105) the figures are
// released after frame 305.
TEST(Spell0349, TimelineWaitsForCasterMotion202) {
  host::World w = BaseWorld(1);
  w.characters.motion_frames_by_motion[202] = 200;
  const PlayRun run = Play("spell_0349", w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  ASSERT_FALSE(run.FramesOf("ActorRestore").empty());
  EXPECT_GE(run.FramesOf("ActorRestore").front(), kFirst + 305);
  const PlayRun plain = Play("spell_0349", BaseWorld(1));
  ASSERT_FALSE(plain.FramesOf("ActorRestore").empty());
  EXPECT_EQ(plain.FramesOf("ActorRestore").front(), kFirst + 190);
}

// With a host frame step of 3 the script runs ahead of the attack tasks,
// which count calls: the timeline waits for every attack before the figures
// are released, so each target still takes its hits and no figure is used
// after its release; 0349's closing ring releases an opening burst still
// playing before it starts its record again.
TEST(SummonedAttackersFrameStep, AttacksFinishBeforeTheFiguresAreReleased) {
  for (const MemberCase& m : kMembers) {
    host::World w = BaseWorld(8);
    w.effect.frame_step = 3;
    const PlayRun run = Play(m.plugin, w);
    ASSERT_EQ(run.result.status, host::kEnded) << m.name << run.result.message;
    const auto restored = run.FramesOf("ActorRestore");
    ASSERT_EQ(restored.size(), 3u) << m.name;
    for (const HostCall* c : run.Of("ActorSetHidden"))
      if (c->args.substr(c->args.size() - 3) == ",0]") EXPECT_LT(c->frame, restored.front()) << m.name;
    const auto per_target = run.HitsPerTarget();
    for (int t : w.battle.targets) EXPECT_GE(per_target.count(t) ? per_target.at(t) : 0, 1) << m.name << " " << t;
  }
}

TEST(SummonedAttackersTraces, SharedObjectAndDllMakeTheSameCalls) {
  for (const MemberCase& m : kMembers)
    for (int targets : {1, 3, 8}) {
      Request rq;
      rq.plugin = m.plugin;
      rq.world = BaseWorld(targets);
      ExpectSameTraces(rq);
    }
}

}  // namespace
}  // namespace onloaded
