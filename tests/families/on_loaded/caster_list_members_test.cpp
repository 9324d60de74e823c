// The caster command-list members beyond their timelines: the flash of
// effect 0474 by the first target and its caster lists by table index, the
// grey flash and single bone snap of 0274, the bone follow of 0551, the
// ring of 0314, the fade-out forms of 0252; and every member of this family
// part played with 32 targets and without any.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/fmath.h"
#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

// A full-screen flash: `frames` rectangles from `first` on, fading the
// alpha out from `alpha` (of 128) in even steps, in colour `rgb` (of 255).
void ExpectFlash(const PlayRun& run, int first, int frames, int rgb, int alpha, const std::string& label) {
  const auto rects = run.Of("ScreenFadeRect");
  ASSERT_EQ(rects.size(), static_cast<size_t>(frames)) << label;
  for (int i = 0; i < frames; ++i) {
    EXPECT_EQ(rects[i]->frame, first + i) << label;
    const std::vector<float>& v = rects[i]->numbers;
    ASSERT_EQ(v.size(), 5u) << label;
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(v[k], static_cast<float>(rgb) / 255.0f) << label;
    EXPECT_FLOAT_EQ(v[3], static_cast<float>(alpha * (frames - 1 - i) / frames) * 0.0078125f) << label << " " << i;
  }
}

// ---------------------------------------------------------------------------
// Effect 0474.

struct FlashCase {
  int first_target;
  bool flash;
};

class Spell0474Flash : public ::testing::TestWithParam<FlashCase> {};

TEST_P(Spell0474Flash, OnlyForAFirstTargetOfId8To17) {
  host::World w = BaseWorld(3);
  w.battle.targets[0] = GetParam().first_target;
  const PlayRun run = Play("spell_0474", w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  const std::string label = "first target " + std::to_string(GetParam().first_target);
  if (GetParam().flash) {
    // White, over 40 frames from frame 61, with blend code 72.
    ExpectFlash(run, 61, 40, 255, 128, label);
    for (const HostCall* b : run.Of("PrimBlendBits")) EXPECT_EQ(b->args, "[72]") << label;
  } else {
    EXPECT_TRUE(run.Of("ScreenFadeRect").empty()) << label;
  }
  // The hit comes either way.
  EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{61}) << label;
}

INSTANTIATE_TEST_SUITE_P(Cases, Spell0474Flash,
                         ::testing::Values(FlashCase{7, false}, FlashCase{8, true}, FlashCase{12, true},
                                           FlashCase{17, true}, FlashCase{18, false}),
                         [](const auto& info) { return "first_target_" + std::to_string(info.param.first_target); });

// One list of four by the caster's table index; an index outside the table
// takes the first list rather than reading past it.
TEST(Spell0474, TheTableIndexPicksTheCasterList) {
  const struct {
    int32_t index;
    int motion;
  } cases[] = {{0, 178}, {1, 186}, {2, 194}, {3, 202}, {4, 178}, {-1, 178}, {1000, 178}};
  for (const auto& c : cases) {
    host::World w = BaseWorld(1);
    w.battle.caster = 5;
    w.battle.targets = {1};
    w.characters.table_indices[5] = c.index;
    const PlayRun run = Play("spell_0474", w);
    ASSERT_EQ(run.result.status, host::kEnded) << c.index << ": " << run.result.message;
    const auto asked = run.Of("CharacterGetTableIndex");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->args, "[5]");
    const auto motions = run.Of("CharacterStartMotion");
    ASSERT_EQ(motions.size(), 1u) << c.index;
    EXPECT_EQ(motions[0]->args, "[5," + std::to_string(c.motion) + "]") << c.index;
  }
}

// ---------------------------------------------------------------------------
// Effects 0274, 0551, 0314: instances on the caster's bones.

// The snap runs on A's first step only, and the grey flash fades out over
// 16 frames from frame 23.
TEST(Spell0274, TheBoneSnapRunsOnce) {
  for (int n : {1, 3, 8}) {
    const PlayRun run = Play("spell_0274", BaseWorld(n));
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    const auto bones = run.Of("ActorGetBonePosition");
    ASSERT_EQ(bones.size(), 1u);
    EXPECT_EQ(bones[0]->frame, 23);
    EXPECT_EQ(bones[0]->words[1], 14u);
    ASSERT_EQ(run.strikes.size(), 2u);
    EXPECT_EQ(run.strikes[0].first_step, 23);
    EXPECT_FALSE(run.strikes[0].per_frame) << "the callback clears itself";
    ExpectFlash(run, 23, 16, 128, 128, "spell_0274");
  }
}

// B follows bone 153 on every step it runs; A strikes 130 frames after it
// starts, on frame 201.
TEST(Spell0551, TheSecondInstanceFollowsBone153) {
  for (int n : {1, 3, 8}) {
    const PlayRun run = Play("spell_0551", BaseWorld(n));
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    ASSERT_EQ(run.strikes.size(), 2u);
    const Strike& b = run.strikes[1];
    std::vector<int> want;
    for (int f = b.first_step; f <= b.release; ++f) want.push_back(f);
    EXPECT_EQ(run.FramesOf("ActorGetBonePosition"), want);
    for (const HostCall* c : run.Of("ActorGetBonePosition")) {
      EXPECT_EQ(c->words[0], run.Of("ActorGetBonePosition")[0]->words[0]);
      EXPECT_EQ(c->words[1], 153u);
      EXPECT_EQ(c->words[2], 0u);
    }
    EXPECT_TRUE(b.per_frame);
    EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{201});
    EXPECT_NEAR(run.strikes[0].offset.x, -400.0f, 1e-6);
  }
}

// Ring instance k rides on ring point k of bone 11 on every step.
TEST(Spell0314, EachRingInstanceRidesOnItsPoint) {
  const PlayRun run = Play("spell_0314", BaseWorld(3));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  ASSERT_EQ(run.strikes.size(), 8u);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(run.strikes[2 + k].user, k);
    EXPECT_TRUE(run.strikes[2 + k].per_frame);
  }
  const auto bones = run.Of("ActorGetBonePosition");
  ASSERT_EQ(bones.size(), 6u * 60u) << "six rings, 60 steps each";
  for (size_t i = 0; i < bones.size(); ++i) {
    EXPECT_EQ(bones[i]->frame, 1 + static_cast<int>(i / 6));
    EXPECT_EQ(bones[i]->words[1], 11u);
  }
}

// ---------------------------------------------------------------------------
// Effect 0252: the fade-out by the caster's form.

TEST(Spell0252, FadesTheCasterByItsForm) {
  const struct {
    int caster;
    const char* fade;
  } cases[] = {{0, "CharacterFade[0,0,40]"}, {33, "ActorFadeTo[\"actor:33\",0,40]"}};
  for (const auto& c : cases) {
    host::World w = BaseWorld(1);
    w.battle.caster = c.caster;
    const PlayRun run = Play("spell_0252", w);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    std::vector<std::string> fades;
    for (const HostCall& h : run.calls)
      if (h.name == "CharacterFade" || h.name == "ActorFadeTo" || h.name == "ActorHide") {
        EXPECT_EQ(h.frame, 31) << h.Text();
        fades.push_back(h.Text());
      }
    EXPECT_EQ(fades, (std::vector<std::string>{c.fade, "ActorHide[\"actor:" + std::to_string(c.caster) + "\"]"}));
    const auto flags = run.Of("CharacterSetEffectFlag");
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0]->args, "[" + std::to_string(c.caster) + ",0]");
    EXPECT_EQ(run.EndReport(), flags[0]->frame + 4);
  }
}

// ---------------------------------------------------------------------------
// Target counts the members' own tables do not fix.

struct CountCase {
  const char* plugin;
  int hits;              // BattleHit calls (each hits all targets)
  bool strikes_without;  // the hit comes without targets too
};
const CountCase kCountCases[] = {
    {"spell_0671", 0, false}, {"spell_0435", 0, false}, {"spell_0246", 1, false}, {"spell_0474", 1, false},
    {"spell_0274", 1, false}, {"spell_0551", 1, true},  {"spell_0182", 1, true},  {"spell_0248", 0, false},
    {"spell_0314", 1, false}, {"spell_0252", 0, false},
};

class MemberTargets : public ::testing::TestWithParam<CountCase> {};

// With the 32 targets the host may name, every target is hit once.
TEST_P(MemberTargets, ThirtyTwoTargetsAreEachHitOnce) {
  const CountCase& c = GetParam();
  const PlayRun run = Play(c.plugin, BaseWorld(32));
  ASSERT_EQ(run.result.status, host::kEnded) << c.plugin << ": " << run.result.message;
  const auto hits = run.Of("BattleHit");
  ASSERT_EQ(hits.size(), static_cast<size_t>(c.hits)) << c.plugin;
  for (const HostCall* h : hits) EXPECT_EQ(static_cast<int32_t>(h->words[1]), -5) << c.plugin;
}

// Without a target the instances at the first target are left out and the
// effect still ends.
TEST_P(MemberTargets, WithoutTargetsTheEffectStillEnds) {
  const CountCase& c = GetParam();
  const PlayRun run = Play(c.plugin, BaseWorld(0));
  ASSERT_EQ(run.result.status, host::kEnded) << c.plugin << ": " << run.result.message;
  EXPECT_EQ(run.Of("BattleHit").size(), c.strikes_without ? 1u : 0u) << c.plugin;
}

INSTANTIATE_TEST_SUITE_P(Members, MemberTargets, ::testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.plugin); });

}  // namespace
}  // namespace onloaded
