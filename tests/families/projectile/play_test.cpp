// The projectile effects played through the test host: each member's
// program with 1 to 32 targets (its instances, flights, hits and end), the
// ribbon's primitives, the cases the effects now survive, and the two
// builds of every member against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/common/play.h"
#include "family_members.h"  // fxtest::kFamilyMembers, from the build

namespace {

using host::World;

World WorldOf(int targets) {
  World w = fxtest::WorldWithTargets(targets);
  w.characters.check_restored = true;
  return w;
}

// A member played, with the readers of its program's frames.
struct Play {
  fxtest::Played p;
  host::HostCore* host;
  host::PlayResult result;

  Play(const std::string& name, World w, bool dll = false)
      : p(fxtest::PlayPlugin({.plugin = name, .dll = dll, .world = std::move(w), .extra_frames = 2})),
        host(p.host.get()),
        result(p.result) {}
  std::vector<const host::Event*> Calls(const char* routine) const { return host->CallsTo(routine); }
  std::vector<int> Frames(const char* routine) const { return host->FramesOf(routine); }
  int First(const char* routine) const {
    const auto f = Frames(routine);
    return f.empty() ? -1 : f.front();
  }
  std::vector<int> Starts(int program) const { return fxtest::ProgramStarts(*host, program); }
  std::vector<int> Releases(int program) const { return fxtest::ProgramReleases(*host, program); }
  int LastRelease() const { return fxtest::LastRelease(*host); }
  // The program's first frame: its caster command list starts its first motion.
  int ProgramStart(int motion) const {
    for (const host::Event* e : Calls("CharacterStartMotion"))
      if (static_cast<int>(e->Words()[1]) == motion) return e->frame;
    return -1;
  }
  std::map<int32_t, int> Hits() const {
    std::map<int32_t, int> hits;
    for (const host::Event* e : Calls("BattleHit")) ++hits[static_cast<int32_t>(e->Words()[1])];
    return hits;
  }
  // The program's end: the runner gives the caster back.
  int ProgramEnd() const { return First("CharacterSetState"); }
};

void ExpectClean(const Play& r) {
  ASSERT_EQ(r.result.status, host::kEnded) << r.result.message;
  for (const std::string& f : r.result.failures) ADD_FAILURE() << f;
  EXPECT_EQ(r.result.instances_started, r.result.instances_released);
}

// Only the program of the first sequence entry plays: no other program's
// opening motion starts.
void ExpectOnlyProgram(const Play& r, int first_motion) {
  for (int motion : {200, 176, 192, 184, 88}) {
    if (motion == first_motion) continue;
    EXPECT_EQ(r.ProgramStart(motion), -1) << "motion " << motion;
  }
}

// The end: the notice comes three frames after the frame on which the
// program has ended and no instance is live any more (the last one ends in
// the update of the frame before), and the attachment is shown again.
void ExpectEnd(const Play& r) {
  const int settled = std::max(r.ProgramEnd(), r.LastRelease() + 1);
  EXPECT_EQ(r.First("EffectReportFinished"), settled + 4);
  EXPECT_EQ(r.host->world().characters.hidden.at(host::CharactersWorld::AttachmentCharacter(0, 0)), 0);
  EXPECT_EQ(r.host->world().characters.character_state.at(0), 0);
}

// Caster 0 stands at (0, 0, 20) with its attachment's bone 0 there; target i
// at (10 i, 0, 20), its point 16 lying 16 below in the host's y.
int FlightFrames(int target, float divisor) {
  const float dx = 10.0f * static_cast<float>(target), dy = 16.0f;
  return static_cast<int>(std::sqrt(dx * dx + dy * dy) / divisor);
}

// ---------------------------------------------------------------------------
// The per-target programs (P1 and P4).

struct PerTarget {
  const char* name;
  int first_motion;
  std::vector<std::pair<int, int>> programs;  // (program, program frame) started once
  int flights_at;                            // program frame of the launch
  float divisor;                             // flight frames = trunc(|d| / divisor)
  int flight;                                // flight instance program, -1 for none
  int impact;
  int released_follow;                       // the follow program released at the launch, -1 none
  int release_at;
  int hold;                                  // frames a shot stays after its arrival
  bool replay;                               // the model is the attachment's recorded draw replayed
};

const PerTarget kPerTarget[] = {
    {"spell_0543", 200, {{8, 0}, {9, 131}}, 133, 6.0f, -1, 7, -1, -1, 16, true},
    {"spell_0545", 200, {{24, 0}, {25, 131}}, 133, 6.0f, 38, 23, 24, 131, 0, false},
    {"spell_0557", 176, {{17, 13}, {22, 27}}, 119, 8.0f, 37, 21, 22, 119, 0, false},
};

struct PerTargetRun {
  PerTarget c;
  int targets;
};

void PrintTo(const PerTargetRun& p, std::ostream* os) { *os << p.c.name << " with " << p.targets << " targets"; }

class PerTargetProgram : public ::testing::TestWithParam<PerTargetRun> {};

TEST_P(PerTargetProgram, OneFlightAndOneHitPerTarget) {
  const PerTargetRun p = GetParam();
  const PerTarget& c = p.c;
  Play r(c.name, WorldOf(p.targets));
  ExpectClean(r);
  const int s = r.ProgramStart(c.first_motion);
  ASSERT_GE(s, 0);
  ExpectOnlyProgram(r, c.first_motion);
  for (const auto& [program, frame] : c.programs) EXPECT_EQ(r.Starts(program), std::vector<int>{s + frame}) << program;
  // One impact per target on the last frame of its flight (the first when it
  // has no frames), each hitting its target once; with no target none
  // flies and the program ends on its first end test.
  std::vector<int> want;
  int last_arrival = 0;
  for (int t = 1; t <= p.targets; ++t) {
    const int arrival = s + c.flights_at + std::max(FlightFrames(t, c.divisor), 1) - 1;
    want.push_back(arrival);
    last_arrival = std::max(last_arrival, arrival);
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(r.Starts(c.impact), want);
  const auto hits = r.Hits();
  ASSERT_EQ(hits.size(), static_cast<size_t>(p.targets));
  for (int t = 1; t <= p.targets; ++t) EXPECT_EQ(hits.count(t) ? hits.at(t) : 0, 1) << "target " << t;
  for (const host::Event* e : r.Calls("BattleHit")) EXPECT_EQ(e->Words()[0], 0u);
  if (c.flight >= 0) {
    EXPECT_EQ(r.Starts(c.flight), std::vector<int>(p.targets, s + c.flights_at));
    // Each flight instance goes on its arrival.
    EXPECT_EQ(r.Releases(c.flight), want);
  }
  if (c.released_follow >= 0) {
    EXPECT_EQ(r.Releases(c.released_follow), std::vector<int>{s + c.release_at});
  }
  // The attachment is hidden at the launch and shown at the program's end
  // (frame 228 or 222), or once the last shot has finished.
  EXPECT_EQ(r.First("ActorSetHidden"), s + c.flights_at);
  const int show = s + (c.first_motion == 200 ? 228 : 222);
  // The end test (phase 1) passes on the frame after the last shot has
  // finished (phase 0), the script ends on the frame after that.
  const int finished = last_arrival + (c.hold > 0 ? c.hold + 1 : 0);
  EXPECT_EQ(r.ProgramEnd(), std::max(show, finished + 1) + 1);
  // The projectile model: a replay of the recorded draw per model draw, or
  // the attachment model moved by its matrix alone.
  const size_t moved = r.Calls("ModelSetMatrix").size();
  EXPECT_EQ(moved > 0, p.targets > 0);
  EXPECT_EQ(r.Calls("DrawRecordSubmit").size(), c.replay ? moved : 0u);
  EXPECT_EQ(r.Calls("ModelSetPartMatrixAlt").size(), 0u);
  ExpectEnd(r);
}

std::vector<PerTargetRun> PerTargetRuns() {
  std::vector<PerTargetRun> out;
  for (const PerTarget& c : kPerTarget)
    for (int n : {0, 1, 3, 8, 32}) out.push_back({c, n});
  return out;
}
INSTANTIATE_TEST_SUITE_P(MembersAndTargets, PerTargetProgram, ::testing::ValuesIn(PerTargetRuns()),
                         [](const auto& info) {
                           return std::string(info.param.c.name) + "_targets" + std::to_string(info.param.targets);
                         });

// Variant 0 keeps each shot 16 frames after its arrival while its ribbon
// shrinks; a far target makes the last shot decide the program's end.
TEST(PerTargetProgram, RibbonHoldsTheShotSixteenFramesAfterItsArrival) {
  for (const char* name : {"spell_0543", "spell_0545"}) {
    World w = WorldOf(1);
    w.characters.positions[1] = host::Place{1500.0f, 0.0f, 20.0f};
    Play r(name, w);
    ExpectClean(r);
    const int s = r.ProgramStart(200);
    const int arrival = s + 133 + static_cast<int>(std::sqrt(1500.0f * 1500.0f + 256.0f) / 6.0f) - 1;
    ASSERT_GT(arrival, s + 228);
    // The end test (phase 1) sees the count the task (phase 0) left the
    // frame before; the script ends on the frame after the test passes.
    const bool ribbon = std::string(name) == "spell_0543";
    EXPECT_EQ(r.ProgramEnd(), arrival + (ribbon ? 17 : 0) + 2) << name;
    ExpectEnd(r);
  }
}

// ---------------------------------------------------------------------------
// The volley (P2).

class Volley : public ::testing::TestWithParam<int> {};

TEST_P(Volley, ThreeFlightsTheFirstHittingEveryTarget) {
  const int n = GetParam();
  Play r("spell_0559", WorldOf(n));
  ExpectClean(r);
  const int s = r.ProgramStart(192);
  ASSERT_GE(s, 0);
  ExpectOnlyProgram(r, 192);
  EXPECT_EQ(r.Starts(6), std::vector<int>{s});
  EXPECT_EQ(r.Starts(34), std::vector<int>{s});
  EXPECT_EQ(r.Releases(34), std::vector<int>{s + 165});
  EXPECT_EQ(r.Starts(17), std::vector<int>{s + 106});
  EXPECT_EQ(r.Starts(2), std::vector<int>{s + 163});
  EXPECT_EQ(r.Starts(3), std::vector<int>(3, s + 165));
  // The first flight, aimed 25 above the targets' middle (at the first
  // target's height, 40 above its feet), flies two frames longer than its
  // distance gives, and its one hit event reaches every target.
  float mean = 0.0f;
  for (int t = 1; t <= n; ++t) mean += 10.0f * static_cast<float>(t);
  mean /= static_cast<float>(n);
  const float dy = -40.0f - 25.0f;
  const int first = static_cast<int>(std::sqrt(mean * mean + dy * dy) / 10.0f) + 2;
  EXPECT_EQ(r.Starts(26), std::vector<int>{s + 165 + first - 1});
  EXPECT_EQ(r.Starts(4).size(), 2u);
  const auto hits = r.Calls("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->frame, s + 165 + first - 1);
  EXPECT_EQ(static_cast<int32_t>(hits[0]->Words()[1]), -5);
  // The attachment model moves by its part matrix only.
  EXPECT_GT(r.Calls("ModelSetPartMatrixAlt").size(), 0u);
  EXPECT_EQ(r.Calls("ModelSetMatrix").size(), 0u);
  EXPECT_EQ(r.ProgramEnd(), s + 252 + 1);
  ExpectEnd(r);
}
INSTANTIATE_TEST_SUITE_P(Targets, Volley, ::testing::Values(1, 3, 8, 32));

// ---------------------------------------------------------------------------
// The rain (P3).

class Rain : public ::testing::TestWithParam<int> {};

TEST_P(Rain, TwelveShotsAtTheFirstTargetThatBounceAway) {
  const int n = GetParam();
  Play r("spell_0555", WorldOf(n));
  ExpectClean(r);
  const int s = r.ProgramStart(184);
  ASSERT_GE(s, 0);
  ExpectOnlyProgram(r, 184);
  EXPECT_EQ(r.Starts(16), std::vector<int>{s + 160});
  // Twelve shots from frame 198, 5 to 12 frames apart (a random draw each).
  const auto shots = r.Frames("RandomInt");
  ASSERT_EQ(shots.size(), 12u);
  EXPECT_EQ(shots[0], s + 198);
  for (size_t k = 1; k < shots.size(); ++k) {
    EXPECT_GE(shots[k] - shots[k - 1], 5) << "shot " << k;
    EXPECT_LE(shots[k] - shots[k - 1], 12) << "shot " << k;
  }
  // Every shot hits the first target, with the impact of the caster's row.
  const auto hits = r.Hits();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits.at(1), 12);
  EXPECT_EQ(r.Starts(32).size(), 12u);
  // Each bounce runs 40 frames after its hit; the caster's closing list
  // starts 10 frames after the last shot, the glow goes 60 frames later,
  // and the program ends 10 frames after the end test passes.
  const int last_hit = r.Frames("BattleHit").back();
  const int last_draw = r.Frames("ModelSetPartMatrixAlt").back();
  EXPECT_EQ(last_draw, last_hit + 40);
  EXPECT_EQ(r.ProgramStart(186), shots.back() + 10);
  EXPECT_EQ(r.Releases(16), std::vector<int>{shots.back() + 70});
  const int test_passes = std::max(last_draw + 1, shots.back() + 70);
  EXPECT_EQ(r.ProgramEnd(), test_passes + 10);
  EXPECT_GE(r.ProgramEnd(), shots.back() + 70);
  ExpectEnd(r);
}
INSTANTIATE_TEST_SUITE_P(Targets, Rain, ::testing::Values(1, 3, 8, 32));

// ---------------------------------------------------------------------------
// The ribbon's primitives.

// With sprites in the handle list the ribbons draw: the emitter's stays on
// the unmoving bone and so has no segment; each flight's from its second
// frame, quad k as the primitive (ribbon sprite, k). The end gives back
// exactly the 16 the drawing built.
TEST(Ribbon, DrawsItsQuadsAndGivesTheirPrimitivesBack) {
  World w = WorldOf(3);
  w.particles.handle_sprite_frames = 3;
  Play r("spell_0543", w);
  ExpectClean(r);
  const int s = r.ProgramStart(200);
  const host::PrimCache& cache = r.host->Get<host::PrimCache>();
  const std::string sprite = "item:8.0/program:9";
  std::set<uint64_t> built, want;
  int first_build = -1;
  for (const host::Event* e : r.Calls("PrimCacheBuildSprite")) {
    const uint64_t key = e->Words()[0] | static_cast<uint64_t>(e->Words()[1]) << 32;
    if (cache.keys.at(key).owner != sprite) continue;
    built.insert(key);
    if (first_build < 0) first_build = e->frame;
  }
  EXPECT_EQ(first_build, s + 134);
  for (int k = 0; k < 16; ++k) want.insert(cache.KeyOf(sprite, k));
  EXPECT_EQ(built, want);
  EXPECT_TRUE(cache.present.empty());
}

// ---------------------------------------------------------------------------
// Where the effects would fail as written.

// A target whose point 16 is the attachment's bone 0 gets a flight of 0
// frames: it arrives at once at its end point.
TEST(Mends, FlightOfNoFramesArrivesAtOnce) {
  for (const char* name : {"spell_0543", "spell_0557"}) {
    World w = WorldOf(1);
    w.characters.positions[1] = host::Place{0.0f, -16.0f, 20.0f};
    Play r(name, w);
    ExpectClean(r);
    EXPECT_EQ(r.Calls("BattleHit").size(), 1u) << name;
    for (const char* routine : {"ModelSetMatrix", "DrawRecordSubmit"})
      for (const host::Event* e : r.Calls(routine)) EXPECT_EQ(e->Json().find("nan"), std::string::npos) << e->Json();
  }
}

// A volley with no target takes the middle's height from no actor.
TEST(Mends, VolleyWithoutTargetsNamesNoActor) {
  Play r("spell_0559", WorldOf(0));
  ExpectClean(r);
  EXPECT_TRUE(r.Calls("ActorGetHeightY").empty());
  EXPECT_EQ(r.Calls("BattleHit").size(), 1u);
}

// A rain with no target aims its twelve shots at the origin and asks nothing
// of an actor the host does not have.
TEST(Mends, RainWithoutTargetsNamesNoActor) {
  Play r("spell_0555", WorldOf(0));
  ExpectClean(r);
  EXPECT_EQ(r.result.message.find("no actor"), std::string::npos) << r.result.message;
  for (const char* routine : {"ActorGetPosition", "ActorGetPointPosition"})
    for (const host::Event* e : r.Calls(routine)) EXPECT_NE(e->Words()[0], 0u) << e->Json();
  EXPECT_EQ(r.Frames("RandomInt").size(), 12u);
}

// A caster row outside the six of the rain's impact tables takes the first.
TEST(Mends, RowOutsideTheRainTablesTakesTheFirstRow) {
  const std::pair<int32_t, int> rows[] = {{16424, 32}, {16431, 32}, {-1, 32}, {16425, 32}, {16430, 27}};
  for (const auto& [row, program] : rows) {
    World w = WorldOf(2);
    w.characters.row = row;
    Play r("spell_0555", w);
    ExpectClean(r);
    EXPECT_EQ(r.Starts(program).size(), 12u) << "row " << row;
  }
}

// ---------------------------------------------------------------------------
// Every member, both builds.

TEST(SameTrace, SharedObjectAndDllOfEveryMember) {
  for (const char* name : fxtest::kFamilyMembers) {
    host::TraceTape traces[2];
    for (int dll = 0; dll < 2; ++dll) {
      World w = WorldOf(3);
      w.particles.handle_sprite_frames = 3;
      Play r(name, w, dll == 1);
      ASSERT_EQ(r.result.status, host::kEnded) << r.result.message;
      traces[dll] = r.p.Tape();
    }
    EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1])) << name;
  }
}

}  // namespace
