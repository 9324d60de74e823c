// spell_0514 played with 0, 1, 3, 8 and 32 targets: the caster's four
// motions, the glow at call 41, one volley of 16 shots 6 calls apart after
// its 40 calls of lead-in, the slot pairs 1, 0, 4, 3, 2, ... in turn, a busy
// pair holding its shot back, each shot's hit (mode 6) and reaction (14 or
// 13) on the first target, the flash model of each shot fading in four
// steps, the screen values dimmed and brought back, the glow's fade, and the
// end once the pace timer is done. Calls count from the main program's first
// call (call 1).
#include <algorithm>
#include <cstring>
#include <set>

#include "tests/common/ego_member_fixture.h"

namespace {

using Ints = std::vector<int>;
constexpr int kGlowCall = 41;
constexpr int kFirstShot = 84;  // driver at call 43, volley from 44, 40 calls of lead-in
constexpr int kVolleyEnd = 171;
constexpr int kPaceEnd = 279;   // the pace timer's last call: the main program ends with it

egofam::Playthrough Play0514(int targets, bool dll = false, std::function<void(host::World&)> change = {}) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(targets);
  if (change) change(s.world);
  return egofam::Play("spell_0514", std::move(s), dll);
}

Ints Motions(const egofam::Playthrough& p) {
  Ints out;
  for (const host::Event* e : p.Calls("CharacterStartMotion")) out.push_back(e->Int("motion"));
  return out;
}

// The calls that started program 2 (the shots) and the pair each used: the
// pair's hit record is the k-th of five equal records.
struct Shots {
  Ints calls;
  Ints pairs;
};
Shots ShotsOf(const egofam::Playthrough& p) {
  Shots s;
  std::vector<uint32_t> records;
  const auto& starts = p.Calls("PppInstanceStart");
  const auto& infos = p.Instances();
  for (size_t i = 0; i < infos.size() && i < starts.size(); ++i) {
    if (infos[i].program_index != 2) continue;
    s.calls.push_back(p.Call(infos[i].start_frame));
    records.push_back(starts[i]->Words().at(0));
  }
  if (records.empty()) return s;
  const uint32_t low = *std::min_element(records.begin(), records.end());
  const uint32_t high = *std::max_element(records.begin(), records.end());
  const uint32_t stride = (high - low) / 4;
  for (uint32_t r : records) s.pairs.push_back(stride == 0 ? -1 : static_cast<int>((r - low) / stride));
  return s;
}

Ints Spaced(int first, int count, int gap) {
  Ints v;
  for (int i = 0; i < count; ++i) v.push_back(first + i * gap);
  return v;
}

class Spell0514Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0514Play, PlaysOneVolleyAtTheFirstTargetAndEnds) {
  const int targets = GetParam();
  const egofam::Playthrough p = Play0514(targets);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const host::World& w = p.host->world();
  const int caster = w.battle.caster;

  // 184 at the start and 185 when it has run its 30 frames; 186 from the
  // call after the main program's call 81, 187 96 calls later.
  EXPECT_EQ(Motions(p), (Ints{184, 185, 186, 187}));
  EXPECT_EQ(p.CallsOf("CharacterStartMotion"), (Ints{2, 32, 82, 178}));
  // The glow, the volley's program, then the shots.
  const Ints programs = p.InstancePrograms();
  ASSERT_GE(programs.size(), 2u);
  EXPECT_EQ(programs[0], 0);
  EXPECT_EQ(programs[1], 1);
  EXPECT_EQ(p.InstanceStarts()[0], kGlowCall);
  EXPECT_EQ(p.InstanceStarts()[1], 43);

  const Shots shots = ShotsOf(p);
  EXPECT_EQ(shots.calls, Spaced(kFirstShot, 16, 6));
  EXPECT_EQ(shots.pairs, (Ints{1, 0, 4, 3, 2, 1, 0, 4, 3, 2, 1, 0, 4, 3, 2, 1}));
  EXPECT_LT(shots.calls.back(), kVolleyEnd + 6);

  // Each shot hits the first target with mode 6 and plays reaction 14 or 13;
  // without a target nothing is hit.
  const auto hits = p.Calls("BattleHit");
  const auto reactions = p.Calls("CharacterPlayHitReaction");
  if (targets == 0) {
    EXPECT_TRUE(hits.empty());
    EXPECT_TRUE(reactions.empty());
  } else {
    const int first = w.battle.targets.at(0);
    ASSERT_EQ(hits.size(), 16u);
    ASSERT_EQ(reactions.size(), 16u);
    std::set<int> seen;
    for (size_t i = 0; i < hits.size(); ++i) {
      EXPECT_EQ(p.Call(hits[i]->frame), shots.calls[i]);
      EXPECT_EQ(hits[i]->Int("source"), caster);
      EXPECT_EQ(hits[i]->Int("target"), first);
      EXPECT_EQ(hits[i]->Int("kind"), 6);
      EXPECT_EQ(reactions[i]->Int("character"), first);
      EXPECT_EQ(reactions[i]->Int("mode"), 1);
      seen.insert(reactions[i]->Int("reaction"));
    }
    EXPECT_EQ(seen, (std::set<int>{13, 14}));
  }
  // The kind-5 item into slot 0 at the start and into slot 1 with every shot.
  const auto installs = p.Calls("ResourceItemInstall");
  ASSERT_EQ(installs.size(), 17u);
  EXPECT_EQ(installs[0]->Int("slot"), 0);
  EXPECT_EQ(p.Call(installs[0]->frame), 1);
  for (size_t i = 1; i < installs.size(); ++i) EXPECT_EQ(installs[i]->Int("slot"), 1) << i;

  // Every flash model is drawn in five calls, from its shot on.
  Ints draws = p.CallsOf("MeshDrawPacket");
  Ints expected;
  for (int s : shots.calls)
    for (int i = 0; i < 5; ++i) expected.push_back(s + i);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(draws, expected);

  // The sound once, at the start. The caster's state is given back at the
  // end of its last motion (call 208) and, in the same call, by the main
  // program's release: its end test ANDs the four step words, and the pace
  // timer's step 32 has a bit in common with 20000. The effect still waits
  // for the pace timer to leave the list.
  EXPECT_EQ(p.CallsOf("SoundPlayAt"), (Ints{1}));
  EXPECT_EQ(p.CallsOf("CharacterSetState"), (Ints{208, 208}));
  EXPECT_EQ(p.CallsOf("ActorSetYaw"), (Ints{208}));
  EXPECT_EQ(p.EndCall(), kPaceEnd);
  egofam::ExpectSceneRestored(p, fxtest::WorldWithTargets(targets));
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0514Play, ::testing::Values(0, 1, 3, 8, 32));

// The screen values: dimmed toward 0.5 by 0.03 a call from the start, back
// toward 1.0 by 0.02 a call from call 191, then released.
TEST(Spell0514, DimsAndBringsTheScreenBack) {
  const egofam::Playthrough p = Play0514(1);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const Ints half = egofam::FactorCalls(p, 0.5f, 0.5f, 0.5f, 1.0f);
  ASSERT_FALSE(half.empty());
  EXPECT_LT(half.front(), 40);
  EXPECT_LT(half.back(), 192);
  const Ints full = egofam::FactorCalls(p, 1.0f, 1.0f, 1.0f, 1.0f);
  ASSERT_FALSE(full.empty());
  EXPECT_GT(full.back(), 191 + 40);
}

// A hit whose particle program runs 40 steps keeps its pair busy past the
// next turn of the pairs: each round of five shots waits for the pair of the
// round before, 40 calls after it.
TEST(Spell0514, BusyPairHoldsTheShot) {
  const egofam::Playthrough p = Play0514(1, false, [](host::World& w) { w.particles.lifetimes[{0, 2}] = 40; });
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const Shots shots = ShotsOf(p);
  ASSERT_EQ(shots.calls.size(), 16u);
  Ints expected;
  for (int n = 0; n < 16; ++n) expected.push_back(kFirstShot + 40 * (n / 5) + 6 * (n % 5));
  EXPECT_EQ(shots.calls, expected);
  EXPECT_EQ(shots.pairs, (Ints{1, 0, 4, 3, 2, 1, 0, 4, 3, 2, 1, 0, 4, 3, 2, 1}));
  EXPECT_EQ(p.Calls("BattleHit").size(), 16u);
}

// The glow fades over 20 calls from the end of the volleys and is then
// removed; one that has ended by itself before counts as faded, so that the
// effect still ends.
TEST(Spell0514, GlowFadesOrHasEndedBeforeTheFade) {
  {
    const egofam::Playthrough p =
        Play0514(1, false, [](host::World& w) { w.particles.lifetimes[{0, 0}] = host::ParticlesWorld::kNever; });
    egofam::ExpectCleanEnd(p);
    if (HasFatalFailure()) return;
    const Ints releases = fxtest::ProgramReleases(p.H(), 0);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(p.Call(releases[0]), kVolleyEnd + 1 + 21);
  }
  {
    // The default glow (30 steps) has ended long before call 171.
    const egofam::Playthrough p = Play0514(1);
    egofam::ExpectCleanEnd(p);
    if (HasFatalFailure()) return;
    const Ints releases = fxtest::ProgramReleases(p.H(), 0);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_LT(p.Call(releases[0]), kVolleyEnd);
    EXPECT_EQ(p.EndCall(), kPaceEnd);
  }
}

// A first motion that outlasts the lead-in: 186 still starts in call 82 and
// the chain still ends.
TEST(Spell0514, LongFirstMotion) {
  const egofam::Playthrough p =
      Play0514(3, false, [](host::World& w) { w.characters.motion_frames_by_motion[184] = 120; });
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Motions(p), (Ints{184, 186, 187}));
  EXPECT_EQ(p.CallsOf("CharacterStartMotion"), (Ints{2, 82, 178}));
}

// A last motion that outlasts the pace timer: the main program, and with it
// the effect, ends in the call in which the motion task sees it finished.
TEST(Spell0514, LongLastMotionHoldsTheEnd) {
  const egofam::Playthrough p =
      Play0514(1, false, [](host::World& w) { w.characters.motion_frames_by_motion[187] = 150; });
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_EQ(p.CallsOf("CharacterSetState"), (Ints{178 + 150, 178 + 150}));
  EXPECT_EQ(p.EndCall(), 178 + 150);
}

TEST(Spell0514, SharedObjectAndDllTracesAgree) {
  for (int targets : {1, 32}) {
    host::TraceTape traces[2];
    for (int dll = 0; dll < 2; ++dll) {
      fxtest::PlayRequest rq{.plugin = "spell_0514", .dll = dll == 1, .world = fxtest::WorldWithTargets(targets)};
      fxtest::Played p = fxtest::PlayPlugin(rq);
      ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
      traces[dll] = p.CloseWithTape();
    }
    EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1])) << targets;
  }
}

}  // namespace
