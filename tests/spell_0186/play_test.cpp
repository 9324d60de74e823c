// spell_0186 played with 1, 3, 8 and 32 targets and with none: the launch
// 24 calls after the start, the hit in the call after the flight's arrival,
// node 99 overridden during the throw and the return, the burst in the
// twelfth call of the return and the end 60 calls after it began; the
// caster's state and part value given back. Calls count from the main
// program's first call (call 1).
#include "tests/common/ego_member_fixture.h"

namespace {

egofam::Playthrough Play0186(int targets, bool dll = false) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(targets);
  return egofam::Play("spell_0186", std::move(s), dll);
}

class Spell0186Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0186Play, ThrowsTheNodeHitsAndBursts) {
  const egofam::Playthrough p = Play0186(GetParam());
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  // Program 0 at the start, 3 and 2 at the launch, 1 at the impact, 4 at the burst.
  EXPECT_EQ(p.InstancePrograms(), (std::vector<int>{0, 3, 2, 1, 4}));
  const auto starts = p.InstanceStarts();
  ASSERT_EQ(starts.size(), 5u);
  const int launch = starts[1];
  EXPECT_EQ(launch, starts[0] + 24);
  EXPECT_EQ(starts[2], launch);
  EXPECT_EQ(p.CallsOf("CharacterStartMotion"), (std::vector<int>{launch}));
  EXPECT_EQ(p.Calls("CharacterStartMotion")[0]->Int("motion"), 186);
  // One hit, in the impact's call, from the caster to every target (-5).
  const auto hits = p.Calls("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(p.Call(hits[0]->frame), starts[3]);
  EXPECT_EQ(hits[0]->Int("target"), -5);
  EXPECT_GT(starts[3], launch);
  // The return begins with the caster's state given back; the burst comes
  // in its twelfth call (eleven steps of 0.005 from 0.05), the end 60 calls after it began.
  const auto state = p.CallsOf("CharacterSetState");
  ASSERT_FALSE(state.empty());
  const int back = state.front();
  EXPECT_EQ(p.CallsOf("ActorResetState"), (std::vector<int>{back}));
  EXPECT_EQ(starts[4], back + 11);
  EXPECT_EQ(p.CallsOf("ActorSetPartValue"), (std::vector<int>{back, back + 11}));
  // Node 99 overridden from the launch to the return's burst, not after.
  const auto nodes = p.CallsOf("ActorSetNodeMatrix");
  ASSERT_FALSE(nodes.empty());
  EXPECT_GE(nodes.front(), launch);
  EXPECT_LE(nodes.back(), back + 11);
  EXPECT_GE(p.EndCall(), back + 60);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0186Play, ::testing::Values(0, 1, 3, 8, 32));

TEST(Spell0186, SharedObjectAndDllTracesAgree) {
  host::TraceTape traces[2];
  for (int dll = 0; dll < 2; ++dll) {
    fxtest::PlayRequest rq{.plugin = "spell_0186", .dll = dll == 1, .world = fxtest::WorldWithTargets(8)};
    fxtest::Played p = fxtest::PlayPlugin(rq);
    ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
    traces[dll] = p.CloseWithTape();
  }
  EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1]));
}

}  // namespace
