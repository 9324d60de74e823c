// spell_0201 played with 1, 3, 8 and 32 targets: the caster runs to 44
// units short of the first target's home after 11 frames of lead-in and
// strikes; the target is lifted, spun, dropped with particle 0, the shake
// and sounds 1 and 2, and hit 40 calls after landing; every character of
// group 16 drawn in pass 255 until the lift ends and then given back; the
// caster runs back exactly onto its home. A target that is inactive or
// missing from group 16 (or no target at all) is not lifted: one hit on
// all targets instead. Calls count from the main program's first call
// (call 1).
#include <cmath>
#include <set>

#include "tests/common/ego_member_fixture.h"

namespace {

constexpr int kCaster = 0;
const host::Place kCasterHome = {0.0f, 0.0f, 100.0f};
const host::Place kTargetHome = {30.0f, 0.0f, -20.0f};

host::World World0201(int targets) {
  host::World w = fxtest::WorldWithTargets(targets);
  w.characters.positions[kCaster] = kCasterHome;
  if (targets > 0) w.characters.positions[1] = kTargetHome;
  return w;
}

egofam::Playthrough Play0201(host::World w, bool dll = false) {
  egofam::PlaySetup s;
  s.world = std::move(w);
  return egofam::Play("spell_0201", std::move(s), dll);
}

using Motions = std::vector<std::pair<int, int>>;  // (call, motion)
Motions MotionsOf(const egofam::Playthrough& p, int character) {
  Motions out;
  for (const host::Event* e : p.Calls("CharacterStartMotion"))
    if (e->Int("character") == character) out.push_back({p.Call(e->frame), e->Int("motion")});
  return out;
}

struct Move {
  int call;
  std::vector<float> at;
};
std::vector<Move> MovesOf(const egofam::Playthrough& p, int character) {
  std::vector<Move> out;
  for (const host::Event* e : p.Calls("CharacterSetPosition"))
    if (e->Int("character") == character) out.push_back({p.Call(e->frame), e->Floats("position")});
  return out;
}

float Distance(const std::vector<float>& a, float x, float y, float z) {
  return std::sqrt((a[0] - x) * (a[0] - x) + (a[1] - y) * (a[1] - y) + (a[2] - z) * (a[2] - z));
}

std::vector<int> SoundCalls(const egofam::Playthrough& p, int index) {
  std::vector<int> out;
  for (const host::Event* e : p.Calls("SoundPlayAt"))
    if (p.SoundIndex(*e) == index) out.push_back(p.Call(e->frame));
  return out;
}

class Spell0201Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0201Play, RunsLiftsDropsAndHitsTheFirstTarget) {
  const int n = GetParam();
  const egofam::Playthrough p = Play0201(World0201(n));
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.H().Findings().empty()) << p.H().Findings().front();

  // The caster: the run (186) in call 1, the strike (187) once it is done,
  // the run home (188) once the strike is done, then 189.
  EXPECT_EQ(MotionsOf(p, kCaster), (Motions{{1, 186}, {31, 187}, {61, 16}, {62, 188}, {92, 189}, {122, 16}}));
  ASSERT_EQ(p.Calls("CharacterSetMode").size(), 1u);
  EXPECT_EQ(p.CallsOf("CharacterSetMode"), (std::vector<int>{1}));

  // The run waits 11 frames, then covers the remaining 19 frames of the
  // motion and stops 44 units short of the target's home (y - 0.1).
  const std::vector<Move> moves = MovesOf(p, kCaster);
  ASSERT_EQ(moves.size(), 19u + 30u);
  for (int i = 0; i < 19; ++i) EXPECT_EQ(moves[i].call, 12 + i) << i;
  EXPECT_NEAR(Distance(moves[18].at, kTargetHome.x, kTargetHome.y - 0.1f, kTargetHome.z), 44.0f, 1e-3f);
  EXPECT_NEAR(Distance(moves[0].at, kCasterHome.x, kCasterHome.y, kCasterHome.z),
              Distance(moves[18].at, kCasterHome.x, kCasterHome.y, kCasterHome.z) / 19.0f, 1e-3f);
  // The run home: 30 frames from call 62, ending exactly on the caster's home.
  EXPECT_EQ(moves[19].call, 62);
  EXPECT_EQ(moves.back().call, 91);
  EXPECT_EQ(moves.back().at, (std::vector<float>{kCasterHome.x, kCasterHome.y, kCasterHome.z, 1.0f}));

  // The target: struck (56) two calls after the strike began, lifted (16,
  // repeated while it is held) at call 48 with its draw parameter 0, and 56
  // again with the hit.
  const Motions target = MotionsOf(p, 1);
  ASSERT_GE(target.size(), 3u);
  EXPECT_EQ(target[0], (std::pair<int, int>{33, 56}));
  for (size_t i = 1; i + 1 < target.size(); ++i)
    EXPECT_EQ(target[i], (std::pair<int, int>{48 + 30 * static_cast<int>(i - 1), 16})) << i;
  EXPECT_EQ(target.back().second, 56);
  ASSERT_EQ(p.Calls("CharacterSetDrawParam").size(), 1u);
  EXPECT_EQ(p.CallsOf("CharacterSetDrawParam"), (std::vector<int>{48}));
  EXPECT_EQ(p.Calls("CharacterSetDrawParam")[0]->Int("param"), 0);

  // Particles 1 (the strike) and 2 (the lift), 3 while the target falls and
  // 0 at the landing; sound 0 with the strike, 1 and 2 at the landing.
  EXPECT_EQ(p.InstancePrograms(), (std::vector<int>{1, 2, 3, 0}));
  const std::vector<int> starts = p.InstanceStarts();
  ASSERT_EQ(starts.size(), 4u);
  EXPECT_EQ(starts[0], 33);
  EXPECT_EQ(starts[1], 48);
  const int landing = starts[3];
  // The rise takes 20 calls from call 49 (t falls by 0.05 to just below 0);
  // the fall begins 9 calls later, with particle 3.
  EXPECT_EQ(starts[2], 49 + 20 + 8);
  EXPECT_GT(landing, starts[2]);
  EXPECT_EQ(SoundCalls(p, 0), (std::vector<int>{33}));
  EXPECT_EQ(SoundCalls(p, 1), (std::vector<int>{landing}));
  EXPECT_EQ(SoundCalls(p, 2), (std::vector<int>{landing}));
  // The target's motion speed held at 0 from the landing to the hit.
  const auto speeds = p.Calls("CharacterSetMotionSpeed");
  ASSERT_EQ(speeds.size(), 2u);
  EXPECT_EQ(p.Call(speeds[0]->frame), landing);
  EXPECT_EQ(speeds[0]->Int("speed"), 0);
  EXPECT_EQ(speeds[1]->Int("speed"), 256);

  // One hit, on the first target with mode 2, 40 calls after the landing.
  const auto hits = p.Calls("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  const int hit = p.Call(hits[0]->frame);
  EXPECT_EQ(hit, landing + 40);
  EXPECT_EQ(hits[0]->Int("source"), kCaster);
  EXPECT_EQ(hits[0]->Int("target"), 1);
  EXPECT_EQ(hits[0]->Int("kind"), 2);
  EXPECT_EQ(target.back().first, hit);
  EXPECT_EQ(p.Call(speeds[1]->frame), hit);

  // The shake: from the lift, again from the landing for 20 frames, and the
  // screen offset cleared when it ends.
  const auto shakes = p.Calls("ScreenShakeSet");
  ASSERT_FALSE(shakes.empty());
  EXPECT_EQ(p.Call(shakes.front()->frame), 48);
  EXPECT_EQ(p.Call(shakes.back()->frame), landing + 20);
  EXPECT_EQ(shakes.back()->Float("x"), 0.0f);
  EXPECT_EQ(shakes.back()->Float("y"), 0.0f);

  // Every character of group 16 (the caster and the n targets) locked at
  // level 255 with the lift and drawn in pass 255 from then on; all given
  // back 24 calls after the hit, when the pass ends.
  std::set<uint32_t> locked;
  for (const host::Event* e : p.Calls("ActorLock")) {
    EXPECT_EQ(p.Call(e->frame), 48);
    locked.insert(e->Words().at(0));
  }
  EXPECT_EQ(locked.size(), static_cast<size_t>(n + 1));
  std::set<uint32_t> reset;
  for (const host::Event* e : p.Calls("ActorReset")) {
    EXPECT_EQ(p.Call(e->frame), hit + 24);
    reset.insert(e->Words().at(0));
  }
  EXPECT_EQ(reset, locked);
  const std::vector<int> passes = p.CallsOf("DrawSetPass");
  ASSERT_FALSE(passes.empty());
  EXPECT_EQ(passes.front(), 48);
  EXPECT_EQ(passes.back(), hit + 24);
  EXPECT_EQ(passes.size(), static_cast<size_t>(hit + 24 - 48 + 1));

  // The flat region at a tenth of the target's point, 4.9 each way.
  const auto boxes = p.Calls("RegionBoxUpdate");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(p.Call(boxes[0]->frame), 1);
  EXPECT_EQ(boxes[0]->Floats("a"), (std::vector<float>{-4.9f, 0.0f, -4.9f, 1.0f}));
  EXPECT_EQ(boxes[0]->Floats("b"), (std::vector<float>{4.9f, 0.0f, 4.9f, 1.0f}));
  EXPECT_EQ(p.H().Get<host::Scene>().region_flags, 0x3800);
  // The caster's node given back at its end, after 189.
  EXPECT_GE(p.EndCall(), 123);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0201Play, ::testing::Values(1, 3, 8, 32));

// The lift skipped: the target inactive, missing from group 16, or no
// target at all. One hit on all targets with mode 0 at call 48, the shake
// stopped then, no lift particles, and the caster still runs there and back.
struct SkipCase {
  const char* name;
  int targets;
  bool inactive;
  bool outside_group;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class Spell0201Skip : public ::testing::TestWithParam<SkipCase> {};

TEST_P(Spell0201Skip, HitsAllTargetsWithoutTheLift) {
  const SkipCase& c = GetParam();
  host::World w = World0201(c.targets);
  if (c.inactive) w.characters.inactive.insert(1);
  if (c.outside_group) w.battle.list16 = {kCaster, 2, 3};
  const egofam::Playthrough p = Play0201(std::move(w));
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.H().Findings().empty()) << p.H().Findings().front();
  const auto hits = p.Calls("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(p.Call(hits[0]->frame), 48);
  EXPECT_EQ(hits[0]->Int("source"), kCaster);
  EXPECT_EQ(hits[0]->Int("target"), -5);
  EXPECT_EQ(hits[0]->Int("kind"), 0);
  EXPECT_EQ(p.InstancePrograms(), (std::vector<int>{1}));
  EXPECT_TRUE(p.Calls("ActorLock").empty());
  EXPECT_TRUE(p.Calls("CharacterSetDrawParam").empty());
  const auto shakes = p.Calls("ScreenShakeSet");
  ASSERT_EQ(shakes.size(), 1u);
  EXPECT_EQ(p.Call(shakes[0]->frame), 48);
  EXPECT_EQ(MotionsOf(p, kCaster), (Motions{{1, 186}, {31, 187}, {61, 16}, {62, 188}, {92, 189}, {122, 16}}));
  const std::vector<Move> moves = MovesOf(p, kCaster);
  if (c.inactive) {
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().at, (std::vector<float>{kCasterHome.x, kCasterHome.y, kCasterHome.z, 1.0f}));
  } else {
    // Without the target's record the caster stands in for it: it is
    // already there and does not move.
    EXPECT_TRUE(moves.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Spell0201Skip,
                         ::testing::Values(SkipCase{"Inactive", 3, true, false},
                                           SkipCase{"OutsideGroup16", 3, false, true},
                                           SkipCase{"NoTarget", 0, false, false}),
                         [](const ::testing::TestParamInfo<SkipCase>& i) { return std::string(i.param.name); });

// The first target's home within 44 units of the caster: the caster plays
// its runs where it stands (no travel, also none home), and the lift and the
// hit follow as usual.
TEST(Spell0201, TargetWithinReachNeedsNoRun) {
  host::World w = World0201(3);
  w.characters.positions[1] = {kCasterHome.x + 20.0f, 0.0f, kCasterHome.z - 30.0f};
  const egofam::Playthrough p = Play0201(std::move(w));
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.H().Findings().empty()) << p.H().Findings().front();
  EXPECT_TRUE(MovesOf(p, kCaster).empty());
  EXPECT_EQ(MotionsOf(p, kCaster), (Motions{{1, 186}, {31, 187}, {61, 16}, {62, 188}, {92, 189}, {122, 16}}));
  const auto hits = p.Calls("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->Int("target"), 1);
  EXPECT_EQ(hits[0]->Int("kind"), 2);
}

TEST(Spell0201, SharedObjectAndDllTracesAgree) {
  for (int targets : {3, 32}) {
    host::TraceTape traces[2];
    for (int dll = 0; dll < 2; ++dll) {
      fxtest::PlayRequest rq{.plugin = "spell_0201", .dll = dll == 1, .world = World0201(targets)};
      fxtest::Played p = fxtest::PlayPlugin(rq);
      ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
      traces[dll] = p.CloseWithTape();
    }
    EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1])) << targets;
  }
}

}  // namespace
