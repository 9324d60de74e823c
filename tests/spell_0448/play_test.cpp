// Effect 0448 played through the test host: one run and one hit per hit the
// host grants, the strike and its sound, dust and turn on their frames, the
// caster action held until the last curve ends, the listed scenes and the
// listed target kind alternating between their two points, and the same
// calls from the shared object and the DLL. Frames count from the set-up
// frame (the first frame of the runs is frame 1).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/fmath.h"
#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {

float Wrap(float a) {
  while (a > kPi) a -= kTwoPi;
  while (a < -kPi) a += kTwoPi;
  return a;
}

// The caster at the origin facing yaw 0.3; target c on a ring around
// (0, 0, 250), far enough apart that every run is a real run (radius 200,
// or 60 for more than eight targets, so that 32 runs end within the play's
// frame cap).
host::World RingWorld(const std::vector<int>& hits) {
  const float radius = hits.size() > 8 ? 60.0f : 200.0f;
  host::World w;
  w.battle.caster = 0;
  w.characters.positions[0] = host::Place{0.0f, 0.0f, 0.0f};
  w.characters.yaws[0] = 0.3f;
  w.battle.targets.clear();
  for (size_t i = 0; i < hits.size(); ++i) {
    const int c = static_cast<int>(i) + 1;
    const float a = 0.7f * static_cast<float>(c);
    w.characters.positions[c] =
        host::Place{radius * std::cos(a), -2.0f * static_cast<float>(c), 250.0f + radius * std::sin(a)};
    w.characters.yaws[c] = 0.4f * static_cast<float>(c);
    w.battle.targets.push_back(c);
    w.battle.hits[c] = hits[i];
  }
  return w;
}

// Float argument n of a call as its stack word held it.
float FloatArg(const HostCall* c, int n) {
  float f;
  std::memcpy(&f, &c->words[n], 4);
  return f;
}

// The caster's position as last written in frame `frame` (or before).
Vec3 CasterAt(const PlayRun& run, int frame) {
  Vec3 p;
  for (const HostCall* c : run.Of("CharacterSetPosition")) {
    if (c->frame > frame) break;
    p = Vec3{c->floats[0], c->floats[1], c->floats[2]};
  }
  return p;
}

float Distance(Vec3 a, Vec3 b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

std::vector<int> FramesOf(const PlayRun& run, const char* routine) {
  std::vector<int> out;
  for (const HostCall* c : run.Of(routine)) out.push_back(c->frame);
  return out;
}

PlayRun PlayIt(const host::World& w, bool dll = false, bool trace = false) {
  Request rq;
  rq.plugin = "spell_0448";
  rq.world = w;
  rq.dll = dll;
  rq.keep_trace = trace;
  return Play(rq);
}

// What every play shows, whatever the scene: the script's sound, the caster
// action, one strike per run with its hit, sound 2 13 frames into each
// strike curve, the targets' parameter around the play, and the end.
void CheckRuns(const PlayRun& run, const host::World& w, const std::string& label, bool listed = false) {
  ASSERT_EQ(run.result.status, host::kEnded) << label << ": " << run.result.message;
  int total = 0;
  for (int t : w.battle.targets) total += w.battle.hits.at(t);

  const auto played = run.Of("SoundPlay");
  ASSERT_EQ(played.size(), 1u) << label;
  EXPECT_EQ(played[0]->frame, 1) << label;
  EXPECT_EQ(played[0]->item, 0) << label;
  EXPECT_EQ(played[0]->args.substr(played[0]->args.size() - 8), ",64,256]") << label;

  // Every attack start installs cue item 9.1 and starts a strike on the run's
  // target, which hits it 3 frames later on its callback.
  const std::vector<int> attacks = FramesOf(run, "ResourceItemInstall");
  ASSERT_EQ(attacks.size(), static_cast<size_t>(total)) << label;
  for (const HostCall* c : run.Of("ResourceItemInstall")) EXPECT_EQ(c->args, "[7,0,\"item:9.1\"]") << label;
  ASSERT_EQ(run.strikes.size(), static_cast<size_t>(total)) << label;
  const auto hits = run.Of("BattleHit");
  ASSERT_EQ(hits.size(), static_cast<size_t>(total)) << label;
  std::map<int, int> per_target;
  for (int k = 0; k < total; ++k) {
    const Strike& s = run.strikes[k];
    const std::string at = label + " run " + std::to_string(k);
    EXPECT_EQ(s.program, 0) << at;
    EXPECT_TRUE(s.timed) << at;
    EXPECT_EQ(s.trigger, 0) << at;
    EXPECT_EQ(s.first_step, attacks[k] + 3) << at;
    EXPECT_GE(s.scale.x, 0.35f * 0.8f - 1e-6f) << at;
    EXPECT_LE(s.scale.x, 0.35f * 1.2f + 1e-6f) << at;
    const Vec3 p = Point(w, s.user, 16);
    EXPECT_NEAR(s.base.x, p.x, 1e-4) << at;
    EXPECT_NEAR(s.base.y, p.y, 1e-4) << at;
    EXPECT_NEAR(s.base.z, p.z, 1e-4) << at;
    EXPECT_EQ(hits[k]->frame, s.first_step) << at;
    EXPECT_EQ(hits[k]->words[0], static_cast<uint32_t>(w.battle.caster)) << at;
    EXPECT_EQ(static_cast<int32_t>(hits[k]->words[1]), s.user) << at;
    ++per_target[s.user];
  }
  for (int t : w.battle.targets) EXPECT_EQ(per_target[t], w.battle.hits.at(t)) << label << " target " << t;

  // Sound 1 with each strike, sound 2 13 frames into each strike curve (and
  // in the listed scenes once more, 3 frames into the return curve before
  // the first strike).
  std::multiset<std::pair<int, int>> want_placed, placed;
  for (int k = 0; k < total; ++k) {
    want_placed.insert({run.strikes[k].first_step, 1});
    want_placed.insert({attacks[k] + 13, 2});
  }
  for (const HostCall* c : run.Of("SoundPlayAt")) placed.insert({c->frame, c->item});
  if (listed) {
    auto first = placed.end();
    for (auto it = placed.begin(); it != placed.end(); ++it)
      if (it->second == 2) {
        first = it;
        break;
      }
    ASSERT_NE(first, placed.end()) << label;
    EXPECT_LT(first->first, attacks[0]) << label;
    placed.erase(first);
  }
  EXPECT_EQ(placed, want_placed) << label;

  // The caster action: from frame 1 until the frame after the last curve
  // ended; then the 32-frame wait, the targets' parameter back and the end.
  const auto start = run.Of("CasterActionStart");
  const auto release = run.Of("CasterActionRelease");
  ASSERT_EQ(start.size(), 1u) << label;
  ASSERT_EQ(release.size(), 1u) << label;
  EXPECT_EQ(start[0]->frame, 1) << label;
  EXPECT_EQ(release[0]->frame, attacks.back() + 36 + 1) << label;
  EXPECT_EQ(run.EndReport(), release[0]->frame + 32) << label;
  std::vector<std::pair<int, std::string>> params, want_params;
  for (const HostCall* c : run.Of("CharacterSetParam")) params.push_back({c->frame, c->args});
  for (int t : w.battle.targets) want_params.push_back({0, "[" + std::to_string(t) + ",-1]"});
  for (int t : w.battle.targets) want_params.push_back({run.EndReport(), "[" + std::to_string(t) + ",1]"});
  EXPECT_EQ(params, want_params) << label;
  EXPECT_EQ(run.result.finished_reports, 3) << label;
}

// ---------------------------------------------------------------------------
// Normal battles.

struct HitsCase {
  std::vector<int> hits;  // per target 1..n
};
void PrintTo(const HitsCase& c, std::ostream* os) {
  int total = 0;
  for (int h : c.hits) total += h;
  *os << c.hits.size() << " targets, " << total << " hits";
}
class Runs : public ::testing::TestWithParam<HitsCase> {};

TEST_P(Runs, OneStrikePerHitAndEveryRunEndsAtItsTarget) {
  const host::World w = RingWorld(GetParam().hits);
  const PlayRun run = PlayIt(w);
  const std::string label = std::to_string(w.battle.targets.size()) + " targets";
  CheckRuns(run, w, label);
  if (HasFatalFailure()) return;
  EXPECT_EQ(run.Of("SceneSetFlagA").size(), 1u);
  EXPECT_EQ(run.Of("SceneSetFlagA")[0]->args, "[1]");
  EXPECT_EQ(run.Of("SceneSetFlagB")[0]->args, "[0]");
  EXPECT_EQ(run.Of("CharacterSetOption")[0]->args, "[0,1]");

  // Each run ends by distance, within 30 units of the side point beside
  // its target (13 units from it), long before the 301-frame cap.
  const std::vector<int> attacks = FramesOf(run, "ResourceItemInstall");
  int from = 1;
  for (size_t k = 0; k < attacks.size(); ++k) {
    const Vec3 at = CasterAt(run, attacks[k]);
    const Vec3 t = Position(w, run.strikes[k].user);
    EXPECT_LT(Distance(Vec3{at.x, 0.0f, at.z}, Vec3{t.x, 0.0f, t.z}), 30.0f + 13.0f + 2.0f) << "run " << k;
    EXPECT_LT(attacks[k] - from, 300) << "run " << k;
    from = attacks[k] + 37;
  }

  // Dust: two offsets of 5 units in every frame with fewer than 20 curve
  // frames left (frames 17 to 36 of each strike curve), and in no other.
  std::map<int, int> dust;
  for (const HostCall* c : run.Of("RandomFloatScaled"))
    if (c->args == "[5]") ++dust[c->frame];
  std::map<int, int> want;
  for (int f : attacks)
    for (int k = 17; k <= 36; ++k) want[f + k] = 2;
  EXPECT_EQ(dust, want);

  // The first turn: six frames from t = 0.5 down to 0, from the caster's
  // facing toward the first run's heading: the heading of frame 1 lies
  // midway between the facing and that of frame 6, and the steps between
  // are equal.
  std::vector<float> headings;
  for (const HostCall* c : run.Of("ActorSetYaw"))
    if (c->frame <= 6) headings.push_back(Wrap(kThreeHalfPi - FloatArg(c, 1)));
  ASSERT_EQ(headings.size(), 6u);
  const float facing = Facing(w, 0);
  const float half = Wrap(headings[0] - facing);
  const float rest = Wrap(headings[5] - headings[0]);
  EXPECT_NEAR(half, rest, 1e-4);
  for (int k = 1; k < 6; ++k) EXPECT_NEAR(Wrap(headings[k] - headings[k - 1]), rest / 5.0f, 1e-4) << k;
}

// Totals 1, 6, 8 and 9: every hit gets its run and its hit, the nine hits of
// eight targets (past a sixth run) included; 32 targets each get theirs.
INSTANTIATE_TEST_SUITE_P(Hits, Runs,
                         ::testing::Values(HitsCase{.hits = {1}}, HitsCase{.hits = {2, 3, 1}},
                                           HitsCase{.hits = {1, 1, 2, 1, 1, 1, 1, 1}},
                                           HitsCase{.hits = std::vector<int>(32, 1)}, HitsCase{.hits = {8}}));

// ---------------------------------------------------------------------------
// The listed scenes and the listed target kind: a first approach to point A
// with a 26-frame curve, then strikes that end alternately on B and A.

struct ListedCase {
  const char* what;
  int32_t scene;
  int32_t kind;  // of the first target
  Vec3 a, b;     // expected points; for the kind case computed from the target
};
void PrintTo(const ListedCase& c, std::ostream* os) { *os << c.what; }
class Listed : public ::testing::TestWithParam<ListedCase> {};

TEST_P(Listed, StrikesAlternateBetweenBAndA) {
  const ListedCase& c = GetParam();
  host::World w = RingWorld({2, 1, 1});
  w.scene.scene_id = c.scene;
  if (c.kind != 0) w.characters.kinds[1] = c.kind;
  Vec3 a = c.a, b = c.b;
  if (c.kind != 0) {
    // The kind offsets (+-30, -30, -100) turned by the first target's facing.
    const Vec3 t = Position(w, 1);
    const float h = Facing(w, 1), co = std::cos(h), si = std::sin(h);
    a = Vec3{t.x + 30.0f * co - 100.0f * si, t.y - 30.0f, t.z - 30.0f * si - 100.0f * co};
    b = Vec3{t.x - 30.0f * co - 100.0f * si, t.y - 30.0f, t.z + 30.0f * si - 100.0f * co};
  } else {
    w.characters.positions[0] = host::Place{a.x - 150.0f, -52.0f, a.z + 60.0f};
  }
  const PlayRun run = PlayIt(w);
  CheckRuns(run, w, c.what, true);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(run.Of("SceneSetFlagA").empty());

  // Sound 2 of the return curve comes 3 frames into it; the curve ends on A.
  std::vector<int> turn_sounds;
  for (const HostCall* s : run.Of("SoundPlayAt"))
    if (s->item == 2) turn_sounds.push_back(s->frame);
  const std::vector<int> attacks = FramesOf(run, "ResourceItemInstall");
  ASSERT_EQ(turn_sounds.size(), attacks.size() + 1);
  const int return_end = turn_sounds[0] - 3 + 26;
  const Vec3 at_a = CasterAt(run, return_end);
  EXPECT_NEAR(Distance(at_a, a), 0.0f, 1e-3) << "the approach ends on A";
  ASSERT_LT(return_end, attacks[0]);
  for (size_t k = 0; k < attacks.size(); ++k) {
    const Vec3 end = CasterAt(run, attacks[k] + 36);
    const Vec3 want = k % 2 == 0 ? b : a;
    EXPECT_NEAR(Distance(end, want), 0.0f, 1e-3) << c.what << " strike " << k << " ends on " << (k % 2 == 0 ? "B" : "A");
  }
}

INSTANTIATE_TEST_SUITE_P(
    ScenesAndKind, Listed,
    ::testing::Values(ListedCase{.what = "scene 0x195000b", .scene = 0x195000b, .kind = 0,
                                 .a = {490.97659f, -52.0f, -905.47992f}, .b = {556.30292f, -52.0f, -862.96301f}},
                      ListedCase{.what = "target kind 4379", .scene = 0, .kind = 4379}));

// ---------------------------------------------------------------------------
// Edge cases.

// Without a run to make (no target) the runs end at once; nothing is
// planned, struck or left behind.
TEST(Spell0448, NoTargetNoRun) {
  host::World w = RingWorld({});
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.strikes.empty());
  EXPECT_TRUE(run.Of("BattleHit").empty());
  EXPECT_TRUE(run.Of("CharacterSetPosition").empty());
  ASSERT_EQ(run.Of("CasterActionRelease").size(), 1u);
  EXPECT_EQ(run.Of("CasterActionRelease")[0]->frame, 2);
  EXPECT_EQ(run.EndReport(), 2 + 32);
}

// A caster that is no battle character is moved through its actor, on the
// ground only when its height is fixed.
TEST(Spell0448, CasterOutsideTheCharacterRangeMovesThroughItsActor) {
  for (bool fixed : {false, true}) {
    host::World w = RingWorld({1, 1});
    w.battle.caster = 40;
    w.characters.positions[40] = host::Place{0.0f, -5.0f, 0.0f};
    if (fixed) w.characters.fixed_height = {40};
    const PlayRun run = PlayIt(w);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    EXPECT_TRUE(run.Of("CharacterSetPosition").empty());
    EXPECT_EQ(run.Of("ActorSetPositionXZ").empty(), !fixed);
    EXPECT_EQ(run.Of("ActorSetPositionXYZ").empty(), fixed);
    EXPECT_EQ(run.Of("BattleHit").size(), 2u);
  }
}

TEST(Spell0448, SharedObjectAndDllMakeTheSameCalls) {
  for (const std::vector<int>& hits : {std::vector<int>{1, 2, 3}, std::vector<int>(32, 1)}) {
    host::World w = RingWorld(hits);
    const PlayRun so = PlayIt(w, false, true);
    const PlayRun dll = PlayIt(w, true, true);
    ASSERT_EQ(so.result.status, host::kEnded) << so.result.message;
    ASSERT_EQ(dll.result.status, host::kEnded) << dll.result.message;
    EXPECT_TRUE(fxtest::SameTrace(so.trace, dll.trace)) << hits.size() << " targets";
  }
}

}  // namespace
}  // namespace onloaded
