// Effects 0390 and 0447 played through the test host: the caster's flight
// on the weighted degree-4 curve ending exactly on the goal in front of the first
// target (0390 from script frame 20 over 50 frames with its arc by distance,
// 0447 from 0 over 30 and back from 50 to its start), one impact hitting all
// targets with the program and sound the target value picks, the trail
// programs of 0390, the caster action, the scene dimmed during the flight
// and brightened after, and the same calls from the shared object and the DLL.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/fmath.h"
#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"
#include "family_members.h"  // fxtest::kFamilyMembers, from the build

namespace onloaded {
namespace {

constexpr int kFirst = 1;             // fixture frame of script frame 0
constexpr float kBodyWidth = 12.0f;   // of the first target

// The weighted curve with the coefficients 1, 4, 4, 4, 1 over the weights
// (from the start) 0, a, b, c, 1.
float Curve(float u, float a, float b, float c) {
  const float e = 1.0f - u;
  return u * u * u * u + 4.0f * c * u * u * u * e + 4.0f * b * u * u * e * e + 4.0f * a * u * e * e * e;
}

// The caster at the origin facing target 1, which stands `distance` away
// (horizontally) in the direction `angle`; targets 2.. beside it.
host::World FlightWorld(int targets, float distance, int32_t target_value = 1, float angle = 0.6f) {
  host::World w = BaseWorld(targets);
  w.characters.positions[0] = host::Place{0.0f, -4.0f, 0.0f};
  w.characters.yaws[0] = angle;  // heading 3pi/2 - yaw: toward (cos angle, sin angle)
  w.characters.positions[1] = host::Place{distance * std::cos(angle), -6.0f, distance * std::sin(angle)};
  w.characters.body_widths[1] = kBodyWidth;
  w.battle.target_value = target_value;
  return w;
}

struct Moves {
  std::vector<int> frames;
  std::vector<Vec3> at;
};

Moves CasterMoves(const PlayRun& run) {
  Moves m;
  for (const HostCall* c : run.Of("CharacterSetPosition")) {
    m.frames.push_back(c->frame);
    m.at.push_back(Vec3{c->floats[0], c->floats[1], c->floats[2]});
  }
  return m;
}

// The goal: the target's place moved by (0, 0, width + `beyond`) turned to
// the caster's facing, which is back toward the caster (forward is -z): the
// caster stops that far in front of the target.
Vec3 Goal(const host::World& w, float beyond, float y) {
  const Vec3 t = Position(w, 1);
  const float a = w.characters.yaws.at(0);
  return Vec3{t.x - (kBodyWidth + beyond) * std::cos(a), y, t.z - (kBodyWidth + beyond) * std::sin(a)};
}

float Horizontal(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

void ExpectOnCurve(const Moves& m, int first, int frames, Vec3 from, Vec3 to, float a, float b, float c,
                   const std::string& label) {
  for (int k = 0; k < frames; ++k) {
    const float u = 1.0f - static_cast<float>(frames - 1 - k) / static_cast<float>(frames);
    const float f = Curve(u, a, b, c);
    const std::string at = label + " frame " + std::to_string(k);
    ASSERT_EQ(m.frames[first + k], m.frames[first] + k) << at;
    EXPECT_NEAR(m.at[first + k].x, from.x + f * (to.x - from.x), 1e-3) << at;
    EXPECT_NEAR(m.at[first + k].z, from.z + f * (to.z - from.z), 1e-3) << at;
  }
  // The last frame stands exactly on the goal.
  EXPECT_FLOAT_EQ(m.at[first + frames - 1].x, to.x) << label;
  EXPECT_FLOAT_EQ(m.at[first + frames - 1].z, to.z) << label;
}

// ---------------------------------------------------------------------------
// 0390.

TEST(Spell0390, FliesFromTwentyOverFiftyFramesOnTheCurveToBeyondTheTarget) {
  for (int targets : {1, 3}) {
    const host::World w = FlightWorld(targets, 150.0f);
    const PlayRun run = Play("spell_0390", w);
    const std::string label = std::to_string(targets) + " targets";
    ASSERT_EQ(run.result.status, host::kEnded) << label << run.result.message;
    const Moves m = CasterMoves(run);
    ASSERT_EQ(m.frames.size(), 50u) << label;
    EXPECT_EQ(m.frames.front(), kFirst + 20) << label;
    EXPECT_EQ(m.frames.back(), kFirst + 69) << label;
    const Vec3 start = Position(w, 0);
    ExpectOnCurve(m, 0, 50, start, Goal(w, 10.0f, HeightY(w, 1)), 0.3f, 0.65f, 0.9f, label);
    // On the last frame the caster stands at its starting height.
    EXPECT_FLOAT_EQ(m.at.back().y, start.y) << label;
  }
}

// The arc: none up to 100 from the goal, 30 high from 200 on, linear
// between; y = start + 2a(1 - a)H over the last 23 frames, a = n / 23.
TEST(Spell0390, ArcHeightGrowsWithTheDistance) {
  struct Case {
    float distance;  // caster to target
  };
  for (const Case c : {Case{60.0f}, Case{78.0f}, Case{130.0f}, Case{178.0f}, Case{300.0f}}) {
    const host::World w = FlightWorld(1, c.distance);
    const PlayRun run = Play("spell_0390", w);
    const std::string label = "distance " + std::to_string(c.distance);
    ASSERT_EQ(run.result.status, host::kEnded) << label << run.result.message;
    const Moves m = CasterMoves(run);
    ASSERT_EQ(m.at.size(), 50u) << label;
    const Vec3 start = Position(w, 0);
    const float dist = Horizontal(start, Goal(w, 10.0f, 0.0f));
    const float h = dist <= 100.0f ? 0.0f : dist >= 200.0f ? 30.0f : 30.0f * (dist - 100.0f) / 100.0f;
    float peak = 0.0f;
    for (int k = 0; k < 50; ++k) {
      const int n = 49 - k;
      const float a = static_cast<float>(n) / 23.0f;
      const float want = n >= 23 ? start.y : start.y + 2.0f * a * (1.0f - a) * h;
      EXPECT_NEAR(m.at[k].y, want, 1e-3) << label << " n " << n;
      peak = std::fmax(peak, std::fabs(m.at[k].y - start.y));
    }
    if (dist <= 100.0f) EXPECT_EQ(peak, 0.0f) << label;
    if (dist >= 200.0f) EXPECT_NEAR(peak, 2.0f * (11.0f / 23.0f) * (12.0f / 23.0f) * 30.0f, 1e-3) << label;
  }
}

// A frame step of 3 shortens the flight: the counter is held at 0 and the
// caster stays on the goal while the hook still runs.
TEST(Spell0390, FrameStepShortensTheFlight) {
  Request rq;
  rq.plugin = "spell_0390";
  rq.world = FlightWorld(1, 150.0f);
  rq.world.effect.frame_step = 3;
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  const Moves m = CasterMoves(run);
  ASSERT_FALSE(m.at.empty());
  const Vec3 goal = Goal(rq.world, 10.0f, 0.0f);
  EXPECT_FLOAT_EQ(m.at.back().x, goal.x);
  EXPECT_FLOAT_EQ(m.at.back().z, goal.z);
}

// The impact at 73: program 0 with sound 1 for a nonzero target value,
// program 4 with sound 2 for 0, at the target's point 16 with y at its top
// less 0.5, hitting all targets on its step 2; the flash and the setting
// given back with it; the four trail programs at bone 3 from 48, 50, 52, 54.
TEST(Spell0390, ImpactProgramAndSoundByTheTargetValue) {
  struct Case {
    int32_t value;
    int program;
    int record;
    int sound;
  };
  for (const Case c : {Case{1, 0, 0, 1}, Case{5, 0, 0, 1}, Case{0, 4, 4, 2}}) {
    for (int targets : {1, 3}) {
      const host::World w = FlightWorld(targets, 150.0f, c.value);
      const PlayRun run = Play("spell_0390", w);
      const std::string label = "value " + std::to_string(c.value) + ", " + std::to_string(targets) + " targets";
      ASSERT_EQ(run.result.status, host::kEnded) << label << run.result.message;
      ASSERT_EQ(run.strikes.size(), 5u) << label;
      for (int k = 0; k < 4; ++k) {
        const Strike& s = run.strikes[k];
        EXPECT_EQ(s.program, 2) << label;
        EXPECT_EQ(s.first_step, kFirst + 48 + 2 * k) << label;
        EXPECT_FALSE(s.per_frame) << label << ": the trail follows the bone only once";
        EXPECT_GE(s.scale.x, 0.8f * 0.075f - 1e-6f) << label;
        EXPECT_LE(s.scale.x, 1.2f * 0.075f + 1e-6f) << label;
      }
      const Strike& hit = run.strikes[4];
      EXPECT_EQ(hit.program, c.program) << label;
      EXPECT_EQ(hit.first_step, kFirst + 73) << label;
      EXPECT_TRUE(hit.timed) << label;
      EXPECT_EQ(hit.trigger, 2) << label;
      const Vec3 p = Point(w, 1, 16);
      ExpectVecNear(hit.base, Vec3{p.x, HeightY(w, 1) - 0.5f, p.z}, label);
      EXPECT_NEAR(hit.facing, Facing(w, 0), 1e-5) << label;
      EXPECT_EQ(hit.scale.x, 0.15f) << label;

      const auto hits = run.Of("BattleHit");
      ASSERT_EQ(hits.size(), 1u) << label;
      EXPECT_EQ(static_cast<int32_t>(hits[0]->words[1]), -5) << label << ": all targets";
      std::vector<int> placed;
      for (const HostCall* s : run.Of("SoundPlayAt")) placed.push_back(s->item);
      EXPECT_EQ(placed, (std::vector<int>{0, c.sound})) << label;
      EXPECT_EQ(run.FramesOf("CasterActionStart"), (std::vector<int>{kFirst})) << label;
      EXPECT_EQ(run.FramesOf("CasterActionRelease"), (std::vector<int>{kFirst + 143})) << label;
      EXPECT_EQ(run.FramesOf("CharacterRestoreSetting"), (std::vector<int>{kFirst + 20, kFirst + 73})) << label;
      EXPECT_EQ(run.FramesOf("ResourceItemInstall"), (std::vector<int>{kFirst})) << label;
      EXPECT_GE(run.EndReport(), kFirst + 143) << label;
      EXPECT_GE(run.EndReport(), run.LastRelease()) << label;
    }
  }
}

// In scene 395/70 the impact stands at the caster's start height less 0.5.
TEST(Spell0390, LowSceneImpactAtTheStartHeight) {
  host::World w = FlightWorld(1, 150.0f);
  w.scene.scene_id = (395 << 16) | 70;
  const PlayRun run = Play("spell_0390", w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  ASSERT_EQ(run.strikes.size(), 5u);
  EXPECT_FLOAT_EQ(run.strikes[4].base.y, Position(w, 0).y - 0.5f);
}

// The colour scale: down to 0.5 over frames 20 to 39, back to 1.0 over
// frames 108 to 138.
void ExpectDimAndBrighten(const PlayRun& run, int dim_from, int bright_from, const std::string& label) {
  int dimmed = -1, first_raise = -1, full = -1;
  for (const HostCall* c : run.Of("ScreenSetColorScale")) {
    const float l = c->numbers[0];
    if (dimmed < 0 && l == 0.5f) dimmed = c->frame;
    if (dimmed >= 0 && first_raise < 0 && l > 0.5f) first_raise = c->frame;
    if (first_raise >= 0 && full < 0 && l == 1.0f) full = c->frame;
    if (dimmed < 0) EXPECT_GE(c->frame, dim_from) << label;
  }
  EXPECT_EQ(dimmed, dim_from + 19) << label;
  EXPECT_EQ(first_raise, bright_from) << label;
  EXPECT_EQ(full, bright_from + 29) << label;
}

TEST(Spell0390, SceneDimsDuringTheFlightAndBrightensAfter) {
  const PlayRun run = Play("spell_0390", FlightWorld(3, 150.0f));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  ExpectDimAndBrighten(run, kFirst + 20, kFirst + 108, "0390");
}

// ---------------------------------------------------------------------------
// 0447.

TEST(Spell0447, FliesToTheTargetAndBackToItsStart) {
  for (int targets : {1, 3}) {
    const host::World w = FlightWorld(targets, 150.0f);
    const PlayRun run = Play("spell_0447", w);
    const std::string label = std::to_string(targets) + " targets";
    ASSERT_EQ(run.result.status, host::kEnded) << label << run.result.message;
    const Moves m = CasterMoves(run);
    ASSERT_EQ(m.frames.size(), 60u) << label;
    EXPECT_EQ(m.frames[0], kFirst) << label;
    EXPECT_EQ(m.frames[29], kFirst + 29) << label;
    EXPECT_EQ(m.frames[30], kFirst + 50) << label;
    EXPECT_EQ(m.frames[59], kFirst + 79) << label;
    const Vec3 start = Position(w, 0);
    const Vec3 goal = Goal(w, 3.0f, Position(w, 1).y);
    ExpectOnCurve(m, 0, 30, start, goal, 0.05f, 0.2f, 0.9f, label + " out");
    ExpectOnCurve(m, 30, 30, goal, start, 0.05f, 0.2f, 0.9f, label + " back");
    // y on the same curve.
    for (int k = 0; k < 30; ++k) {
      const float u = static_cast<float>(k + 1) / 30.0f;
      EXPECT_NEAR(m.at[k].y, start.y + Curve(u, 0.05f, 0.2f, 0.9f) * (goal.y - start.y), 1e-3) << label;
    }
    EXPECT_FLOAT_EQ(m.at[29].y, goal.y) << label;
    EXPECT_FLOAT_EQ(m.at[59].y, start.y) << label;
  }
}

TEST(Spell0447, ImpactAtThirtyByTheTargetValue) {
  struct Case {
    int32_t value;
    int program;
    int sound;
  };
  for (const Case c : {Case{1, 1, 1}, Case{0, 3, 2}}) {
    for (int targets : {1, 3}) {
      const host::World w = FlightWorld(targets, 150.0f, c.value);
      const PlayRun run = Play("spell_0447", w);
      const std::string label = "value " + std::to_string(c.value) + ", " + std::to_string(targets) + " targets";
      ASSERT_EQ(run.result.status, host::kEnded) << label << run.result.message;
      ASSERT_EQ(run.strikes.size(), 1u) << label;
      const Strike& hit = run.strikes[0];
      EXPECT_EQ(hit.program, c.program) << label;
      EXPECT_EQ(hit.first_step, kFirst + 30) << label;
      EXPECT_EQ(hit.trigger, 2) << label;
      ExpectVecNear(hit.base, Point(w, 1, 16), label);
      const auto hits = run.Of("BattleHit");
      ASSERT_EQ(hits.size(), 1u) << label;
      EXPECT_EQ(static_cast<int32_t>(hits[0]->words[1]), -5) << label;
      std::vector<int> placed;
      for (const HostCall* s : run.Of("SoundPlayAt")) placed.push_back(s->item);
      EXPECT_EQ(placed, (std::vector<int>{0, c.sound})) << label;
      EXPECT_EQ(run.FramesOf("CasterActionStart"), (std::vector<int>{kFirst})) << label;
      EXPECT_EQ(run.FramesOf("CasterActionRelease"), (std::vector<int>{kFirst + 80})) << label;
      EXPECT_EQ(run.FramesOf("ResourceItemInstall"), (std::vector<int>{kFirst + 30})) << label;
      EXPECT_TRUE(run.Of("CharacterRestoreSetting").empty()) << label;
      EXPECT_GE(run.EndReport(), kFirst + 120) << label;
    }
  }
}

TEST(Spell0447, SceneDimsDuringTheFlightAndBrightensAfter) {
  const PlayRun run = Play("spell_0447", FlightWorld(3, 150.0f));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  ExpectDimAndBrighten(run, kFirst, kFirst + 65, "0447");
}

TEST(CurvedFlight, SharedObjectAndDllMakeTheSameCalls) {
  for (const char* plugin : fxtest::kFamilyMembers)
    for (int targets : {1, 3}) {
      Request rq;
      rq.plugin = plugin;
      rq.world = FlightWorld(targets, 150.0f, targets == 1 ? 0 : 1);
      ExpectSameTraces(rq);
    }
}

}  // namespace
}  // namespace onloaded
