// Effect 0395 played through the test host with 1, 3, 8 and 32 targets and
// both answers of the host: sound 0 at 10, the fade wait from 35, the
// outcome after it (program 4 at the caster 8 frames later, the flash, the
// outcome motion), the cue into (7, 0) or (7, 1) at 43 + W, the impacts from
// 65 + W 8 to 10 frames apart with their programs, hits, sounds and shakes,
// the red tint for a nonzero answer, the caster action released and the
// script ended at 168 + W; the host's hold stopping the list and programs;
// the same calls from the shared object and the DLL. W is the frames the
// fade wait takes (from the host's answer).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {

constexpr int kFirst = 1;  // fixture frame of script frame 0

host::World AnswerWorld(int targets, int32_t value) {
  host::World w = BaseWorld(targets);
  w.battle.target_value = value;
  return w;
}

// Script frame 35 + W: where FadeWaitEnd reads the host's value.
int AfterWait(const PlayRun& run) {
  const auto f = run.FramesOf("EffectGetTargetValue");
  return f.empty() ? -1 : f.front() - kFirst;
}

struct Answer {
  const char* name;
  int32_t value;
};
constexpr Answer kAnswers[] = {{"nonzero", 3}, {"zero", 0}};

class Spell0395Play : public ::testing::TestWithParam<std::tuple<Answer, int>> {};

TEST_P(Spell0395Play, OutcomeAndImpactsOnTheirFrames) {
  const auto [answer, targets] = GetParam();
  const bool nonzero = answer.value != 0;
  host::World w = AnswerWorld(targets, answer.value);
  if (targets >= 3) w.characters.kinds[2] = 4232;  // a large target
  const PlayRun run = Play("spell_0395", w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;

  std::vector<std::pair<int, int>> sounds;
  for (const HostCall* c : run.Of("SoundPlay")) sounds.push_back({c->frame - kFirst, c->item});
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{10, 0}}));
  EXPECT_EQ(run.FramesOf("DrawHookAdd"), (std::vector<int>{kFirst + 35}));
  const int e = AfterWait(run);
  ASSERT_GT(e, 35 + 20);  // 10 frames out, the wait, 10 frames in
  EXPECT_EQ(run.FramesOf("CasterActionStart"), (std::vector<int>{kFirst}));
  EXPECT_EQ(run.FramesOf("CasterActionRelease"), (std::vector<int>{kFirst + e + 133}));

  // The caster instance: program 4, 8 frames after the outcome.
  ASSERT_FALSE(run.strikes.empty());
  const Strike& caster = run.strikes[0];
  const Vec3 c = Position(w, 0);
  ExpectInstance(caster, 4, kFirst + e + 8, 0.05f, Vec3{c.x, c.y - 0.5f, c.z}, Facing(w, 0), "caster");
  ExpectVecNear(caster.offset, Vec3{-1.7f, 0.0f, -10.0f}, "caster offset");

  // The cue into (7, 0) or (7, 1) at 43 + W.
  const auto installs = run.Of("ResourceItemInstall");
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(installs[0]->frame, kFirst + e + 8);
  EXPECT_EQ(installs[0]->args, nonzero ? "[7,0,\"item:9.0\"]" : "[7,1,\"item:9.0\"]");

  // The impacts: one per target place, the first at 65 + W, then 8 to 10
  // frames apart, each hitting its target on its first step.
  const std::vector<Strike> impacts(run.strikes.begin() + 1, run.strikes.end());
  ASSERT_EQ(impacts.size(), static_cast<size_t>(targets));
  const auto hits = run.Of("BattleHit");
  ASSERT_EQ(hits.size(), impacts.size());
  std::map<int, int> struck;
  for (size_t i = 0; i < impacts.size(); ++i) {
    const Strike& s = impacts[i];
    const std::string at = "place " + std::to_string(i);
    if (i == 0) EXPECT_EQ(s.first_step, kFirst + e + 30) << at;
    if (i > 0) {
      EXPECT_GE(s.first_step - impacts[i - 1].first_step, 8) << at;
      EXPECT_LE(s.first_step - impacts[i - 1].first_step, 10) << at;
    }
    const bool large = s.user == 2 && targets >= 3;
    EXPECT_EQ(s.program, large ? (nonzero ? 0 : 1) : (nonzero ? 2 : 3)) << at;
    EXPECT_FLOAT_EQ(s.scale.x, !large && nonzero ? 0.14f : 0.09f) << at;
    const Vec3 p = Point(w, s.user, 16);
    ExpectVecNear(s.base, Vec3{p.x, large ? p.y : HeightY(w, s.user) - 0.5f, p.z}, at);
    EXPECT_EQ(hits[i]->frame, s.first_step) << at;
    EXPECT_EQ(static_cast<int32_t>(hits[i]->words[1]), s.user) << at;
    ++struck[s.user];
  }
  for (int t : w.battle.targets) EXPECT_EQ(struck[t], 1) << "target " << t;
  std::vector<int> placed;
  for (const HostCall* s : run.Of("SoundPlayAt")) placed.push_back(s->item);
  std::vector<int> want = {1};
  want.insert(want.end(), targets, nonzero ? 2 : 3);
  EXPECT_EQ(placed, want);

  // The tint: red (0.6, 0.5, 0.5) from 43 + W to 63 + W, back over 125 + W
  // to 155 + W; none for a zero answer (only the restore at the end).
  const auto scales = run.Of("ScreenSetColorScale");
  int red = -1, back = -1;
  for (const HostCall* s : scales) {
    if (red < 0 && s->numbers[0] == 0.6f && s->numbers[1] == 0.5f) red = s->frame - kFirst;
    if (red >= 0 && back < 0 && s->numbers[1] == 1.0f) back = s->frame - kFirst;
  }
  if (nonzero) {
    EXPECT_EQ(red, e + 8 + 19);
    EXPECT_EQ(back, e + 90 + 29);
  } else {
    for (const HostCall* s : scales) EXPECT_EQ(s->args, "[1,1,1,1]") << s->frame;
  }
  EXPECT_GE(run.EndReport(), kFirst + e + 133);
  EXPECT_GE(run.EndReport(), run.LastRelease());
}

INSTANTIATE_TEST_SUITE_P(Answers, Spell0395Play,
                         ::testing::Combine(::testing::ValuesIn(kAnswers), ::testing::Values(1, 3, 8, 32)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "_targets";
                         });

// A target with three hits fills three places of the order; the first
// target-count places are struck (one target can be struck twice and another
// not at all), one hit per place.
TEST(Spell0395, FirstTargetCountPlacesOfTheOrder) {
  host::World w = AnswerWorld(3, 1);
  w.battle.hits[1] = 3;
  w.battle.hits[3] = 0;
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    w.effect.seed = seed;
    const PlayRun run = Play("spell_0395", w);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    const auto hits = run.HitsPerTarget();
    int total = 0;
    for (auto [t, n] : hits) total += n;
    EXPECT_EQ(total, 3) << seed;
    EXPECT_EQ(hits.count(3), 0u) << seed;
  }
}

// While the host holds the effect the command list and the programs stand
// still and no end is reported; the script goes on, so the impacts it
// starts step only once the hold is over.
TEST(Spell0395, HoldStopsTheListAndThePrograms) {
  const PlayRun free_run = Play("spell_0395", AnswerWorld(3, 1));
  ASSERT_EQ(free_run.result.status, host::kEnded) << free_run.result.message;
  const int e = AfterWait(free_run);
  host::World w = AnswerWorld(3, 1);
  const int from = kFirst + e + 20, to = kFirst + e + 70;
  // The hold's schedule counts host frames.
  w.signals.on_hold = {{free_run.loaded + from, 1}, {free_run.loaded + to, 0}};
  const PlayRun run = Play("spell_0395", w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(AfterWait(run), e);
  for (const char* routine : {"CharacterMotionDone", "BattleHit", "EffectReportFinished"})
    for (int f : run.FramesOf(routine)) EXPECT_TRUE(f < from || f >= to) << routine << " at " << f;
  EXPECT_EQ(run.FramesOf("ResourceItemInstall"), (std::vector<int>{kFirst + e + 8}));
  EXPECT_EQ(run.FramesOf("BattleHit").size(), 3u);
  EXPECT_GE(run.FramesOf("BattleHit").front(), to);
}

TEST(Spell0395, SharedObjectAndDllMakeTheSameCalls) {
  for (int32_t value : {1, 0})
    for (int targets : {1, 3, 8}) {
      Request rq;
      rq.plugin = "spell_0395";
      rq.world = AnswerWorld(targets, value);
      ExpectSameTraces(rq);
    }
}

}  // namespace
}  // namespace onloaded
