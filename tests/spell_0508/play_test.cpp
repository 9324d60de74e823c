// Effect 0508 played through the test host: the five motions, the dash and
// its point, the strike in its normal and its large form (hit, flash, shake),
// the caster action held until the strike, the way home, the end once all of
// it is done, the resource install by side, and the same calls from both
// builds. Frames count from the set-up frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

PlayRun PlayIt(const host::World& w) { return Play("spell_0508", w); }

struct Form {
  const char* name;
  bool large;
};

class Strikes : public ::testing::TestWithParam<std::tuple<Form, int>> {};

TEST_P(Strikes, DashStrikeAndWayHome) {
  const auto [form, targets] = GetParam();
  host::World w = BaseWorld(targets);
  if (form.large) w.characters.kinds[1] = 4232;
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0508");

  const int hit = form.large ? 81 : 84;
  // One hit, on all targets.
  ASSERT_EQ(run.Of("BattleHit").size(), 1u);
  EXPECT_EQ(run.Of("BattleHit")[0]->Text(), "BattleHit[0,-5,0]");
  EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{hit});

  // The caster's programs: its own from 54, the strike's (program 1, or
  // programs 0 and 2 for a large target).
  std::vector<std::pair<int, int>> programs;
  for (const Strike& s : run.strikes) programs.emplace_back(s.program, s.first_step);
  if (form.large)
    EXPECT_EQ(programs, (std::vector<std::pair<int, int>>{{3, 54}, {0, 81}, {2, 84}}));
  else
    EXPECT_EQ(programs, (std::vector<std::pair<int, int>>{{3, 54}, {1, 84}}));
  if (form.large) {
    EXPECT_NEAR(run.strikes[1].base.y, Point(w, 1, 16).y, 1e-4);
    EXPECT_NEAR(run.strikes[1].offset.z, -35.0f, 1e-6);
  }

  // The dash on 57 to 83 to a point width + 32 from the target along the
  // caster's facing, the way home on 121 to 139.
  std::vector<int> frames;
  std::vector<std::vector<float>> at;
  for (const HostCall* c : run.Of("CharacterSetPosition"))
    if (c->words[0] == 0) {
      frames.push_back(c->frame);
      at.push_back(c->floats);
    }
  std::vector<int> want = FrameRange(57, 83);
  for (int f : FrameRange(121, 139)) want.push_back(f);
  ASSERT_EQ(frames, want);
  const Vec3 t = Position(w, 1);
  const float facing = Facing(w, 0);
  EXPECT_NEAR(std::hypot(at[26][0] - t.x, at[26][2] - t.z), 6.0f + 32.0f, 1e-3);
  EXPECT_NEAR(at[26][1], HeightY(w, 1), 1e-4);
  EXPECT_NEAR(at[26][0] - t.x, 38.0f * std::sin(facing), 1e-3);
  EXPECT_EQ(run.FramesOf("CharacterGetHomePosition"), std::vector<int>{120});

  // The action released on 83, the flash from the strike, the shake on 84 to
  // 103.
  EXPECT_EQ(run.FramesOf("CasterActionStart"), std::vector<int>{0});
  EXPECT_EQ(run.FramesOf("CasterActionRelease"), std::vector<int>{83});
  const auto flash = run.FramesOf("ScreenFadeRect");
  ASSERT_FALSE(flash.empty());
  EXPECT_EQ(flash.front(), hit);
  std::vector<int> shaken;
  for (const HostCall* c : run.Of("ScreenShakeSet"))
    if (c->numbers[0] != 0.0f || c->numbers[1] != 0.0f) shaken.push_back(c->frame);
  ASSERT_FALSE(shaken.empty());
  EXPECT_EQ(shaken.front(), 84);
  EXPECT_LE(shaken.back(), 103);

  // The five motions and a sound on the caster from 11.
  EXPECT_EQ(run.FramesOf("CharacterStartMotion").size(), 5u);
  EXPECT_EQ(run.FramesOf("SoundPlayAt").front(), 11);
  EXPECT_GE(run.EndReport(), 143);
}

INSTANTIATE_TEST_SUITE_P(Forms, Strikes,
                         ::testing::Combine(::testing::Values(Form{"normal", false}, Form{"large", true}),
                                            ::testing::Values(1, 3, 8, 32)),
                         CaseAndTargetsName{});

// The host's large flag also gives the large form; a caster on side A (the
// host's group 9, the caster alone unless listed) skips the resource
// install, any other installs it at the set-up.
TEST(Spell0508, LargeFlagAndSide) {
  host::World flagged = BaseWorld(2);
  flagged.characters.large_characters = {1};
  const PlayRun large = PlayIt(flagged);
  ASSERT_EQ(large.result.status, host::kEnded) << large.result.message;
  EXPECT_EQ(large.FramesOf("BattleHit"), std::vector<int>{81});
  EXPECT_TRUE(large.Of("ResourceItemInstall").empty());

  host::World side_b = BaseWorld(2);
  side_b.battle.list9 = {5};
  const PlayRun run = PlayIt(side_b);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(run.FramesOf("ResourceItemInstall"), std::vector<int>{0});
}

// Long motions hold the end until the list is done.
TEST(Spell0508, EndWaitsForTheMotions) {
  host::World w = BaseWorld(1);
  w.characters.motion_frames = 40;
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_GE(run.EndReport(), 5 * 40 + 4);
  EXPECT_EQ(run.Of("CharacterSetState").back()->Text(), "CharacterSetState[0,0]");
}

TEST(Spell0508, SharedObjectAndDllAgree) {
  for (bool large : {false, true}) {
    Request rq;
    rq.plugin = "spell_0508";
    rq.world = BaseWorld(3);
    if (large) rq.world.characters.kinds[1] = 4225;
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
