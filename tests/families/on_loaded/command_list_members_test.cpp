// The command-list members: effect 0288's two lists, sound sequence,
// countdown programs, shake and parts shown at the end, under motion
// lengths that end it before or after its countdowns; and effect 0494's one
// strike per reported hit in a weighted order with the caster held until
// the last has started. Frames count from the set-up frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

// ---------------------------------------------------------------------------
// Effect 0288.

struct MotionCase {
  const char* name;
  int target_motion;  // frames of the first target's motion 192
};

class Spell0288Play : public ::testing::TestWithParam<std::tuple<MotionCase, int>> {};

TEST_P(Spell0288Play, ShowsThePartsOnlyOnceEverythingIsDone) {
  const auto& [c, targets] = GetParam();
  Request rq;
  rq.plugin = "spell_0288";
  rq.world = BaseWorld(targets);
  rq.world.characters.motion_frames_by_motion[192] = c.target_motion;
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0288");

  // Motion 192 on the first target and 176 on the caster, both on frame 1.
  const auto motions = run.Of("CharacterStartMotion");
  ASSERT_EQ(motions.size(), 2u);
  EXPECT_EQ(motions[0]->args, "[1,192]");
  EXPECT_EQ(motions[1]->args, "[0,176]");
  for (const HostCall* m : motions) EXPECT_EQ(m->frame, 1);
  const int lists_end = 1 + std::max(c.target_motion, 30);

  // The sound sequence: item 0, item 1 240 frames later, the end.
  const auto played = run.Of("SoundPlay");
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0]->frame, 1);
  EXPECT_EQ(played[1]->frame, 241);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(played[k]->item, k);
    EXPECT_EQ(played[k]->words[1], 64u);
    EXPECT_EQ(played[k]->words[2], 256u);
  }

  // The parts and the shake's reset on the one frame all four conditions hold.
  const auto parts = run.Of("ActorSetPartVisible");
  ASSERT_EQ(parts.size(), 3u);
  const int end = parts[0]->frame;
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(parts[p]->frame, end);
    EXPECT_EQ(parts[p]->args, "[\"actor:1\"," + std::to_string(p) + ",1]");
  }
  EXPECT_EQ(run.EndReport(), end + 4);
  EXPECT_EQ(run.result.finished_reports, 3);

  std::vector<std::pair<int, float>> shakes;
  for (const HostCall* s : run.Of("ScreenShakeSet"))
    if (s->numbers.at(0) != 0.0f || s->numbers.at(1) != 0.0f) shakes.push_back({s->frame, s->numbers[0]});
  if (lists_end < 410) {
    // Left as the effect is written: the lists and the sounds end first,
    // and the countdowns' programs and shake never come.
    EXPECT_EQ(end, std::max(lists_end, 241));
    EXPECT_TRUE(run.strikes.empty());
    EXPECT_TRUE(shakes.empty());
    return;
  }
  // A on call 410 at the target 65 up, B on call 440 at its top less 10.
  ASSERT_EQ(run.strikes.size(), 2u);
  const Vec3 t = Position(rq.world, 1);
  EXPECT_EQ(run.strikes[0].program, 0);
  EXPECT_EQ(run.strikes[0].first_step, 410);
  EXPECT_NEAR(run.strikes[0].scale.x, 0.8f, 1e-6);
  EXPECT_NEAR(run.strikes[0].base.y, t.y - 65.0f, 1e-4);
  EXPECT_EQ(run.strikes[1].program, 1);
  EXPECT_EQ(run.strikes[1].first_step, 440);
  EXPECT_NEAR(run.strikes[1].base.x, t.x, 1e-4);
  EXPECT_NEAR(run.strikes[1].base.y, HeightY(rq.world, 1) - 10.0f, 1e-4);
  EXPECT_NEAR(run.strikes[1].base.z, t.z, 1e-4);
  // Calls 441 to 456: 2.0, -2.0, ... in x only.
  std::vector<std::pair<int, float>> want;
  for (int call = 441; call <= 456; ++call) want.push_back({call, call % 2 == 1 ? 2.0f : -2.0f});
  EXPECT_EQ(shakes, want);
  EXPECT_EQ(end, std::max(run.LastRelease() + 1, lists_end));
  EXPECT_TRUE(run.Of("BattleHit").empty());
}

const MotionCase kMotionCases[] = {{"ShortMotionsEndBeforeTheCountdowns", 30},
                                   {"LongTargetMotionOutlastsThem", 500}};
INSTANTIATE_TEST_SUITE_P(Cases, Spell0288Play,
                         ::testing::Combine(::testing::ValuesIn(kMotionCases), ::testing::Values(1, 3, 8)),
                         CaseAndTargetsName{});

// ---------------------------------------------------------------------------
// Effect 0494.

struct StrikeCase {
  const char* name;
  std::vector<int> hits;  // per target
};

class Spell0494Strikes : public ::testing::TestWithParam<StrikeCase> {};

TEST_P(Spell0494Strikes, OneStrikePerHitAndTheCasterWaitsForTheLast) {
  const StrikeCase& c = GetParam();
  Request rq;
  rq.plugin = "spell_0494";
  rq.world = BaseWorld(static_cast<int>(c.hits.size()));
  int total = 0;
  for (size_t i = 0; i < c.hits.size(); ++i) {
    rq.world.battle.hits[rq.world.battle.targets[i]] = c.hits[i];
    total += c.hits[i];
  }
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, c.name);

  // Strike k 15k frames in at the launch point of its target, its own size.
  ASSERT_EQ(run.strikes.size(), static_cast<size_t>(total));
  std::map<int32_t, int> strikes_on;
  std::vector<std::pair<int, std::string>> want_hits, hits;
  for (int k = 0; k < total; ++k) {
    const Strike& s = run.strikes[k];
    EXPECT_EQ(s.program, 0) << k;
    EXPECT_EQ(s.first_step, 1 + 15 * k) << k;
    EXPECT_GE(s.scale.x, 0.2f) << k;
    EXPECT_LT(s.scale.x, 0.24f + 1e-6f) << k;
    const Vec3 p = Point(rq.world, s.user, 17);
    EXPECT_NEAR(s.base.x, p.x, 1e-4) << k;
    EXPECT_NEAR(s.base.y, p.y, 1e-4) << k;
    EXPECT_NEAR(s.base.z, p.z, 1e-4) << k;
    EXPECT_EQ(s.trigger, 18) << k;
    ++strikes_on[s.user];
    want_hits.push_back({s.first_step + 18, "[0," + std::to_string(s.user) + ",0]"});
  }
  if (total > 1) {
    EXPECT_NE(run.strikes[0].scale.x, run.strikes[1].scale.x) << "each strike draws its own size";
  }
  // The order is weighted by the hit counts: every hit lands on its target.
  for (size_t i = 0; i < c.hits.size(); ++i) {
    const int id = rq.world.battle.targets[i];
    EXPECT_EQ(strikes_on[id], c.hits[i]) << "target " << id;
    EXPECT_EQ(run.HitsPerTarget()[id], c.hits[i]) << "target " << id;
  }
  for (const HostCall* h : run.Of("BattleHit")) hits.push_back({h->frame, h->args});
  EXPECT_EQ(hits, want_hits);
  std::vector<int> want_sounds;
  for (const Strike& s : run.strikes) want_sounds.push_back(s.first_step);
  EXPECT_EQ(run.FramesOf("SoundPlayAt"), want_sounds);

  // Motion 106 on the frame the last strike starts (at once for one hit or none).
  const int motion = 1 + (total > 1 ? 15 * (total - 1) : 0);
  const auto motions = run.Of("CharacterStartMotion");
  ASSERT_EQ(motions.size(), 1u);
  EXPECT_EQ(motions[0]->args, "[0,106]");
  EXPECT_EQ(motions[0]->frame, motion);
  EXPECT_EQ(run.EndReport(), std::max(run.LastRelease() + 1, motion + 30) + 4);
}

const StrikeCase kStrikeCases[] = {
    {"NoHit", {0}},
    {"OneHit", {1}},
    {"FourHitsOnThreeTargets", {2, 1, 1}},
    {"TwentyHitsOnOneTarget", {20}},
    {"TwentyHitsOnEightTargets", {3, 3, 3, 3, 2, 2, 2, 2}},
    {"OneHitOnEachOf32Targets", std::vector<int>(32, 1)},
};
INSTANTIATE_TEST_SUITE_P(Cases, Spell0494Strikes, ::testing::ValuesIn(kStrikeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace onloaded
