// Effect 0397 played through the test host: the aim point (the first
// target's point 16 in the listed scene, else the centre of host group 19),
// the turn the short way, the caster set down beside the aim point, the
// targets lifted and dropped with one hit each as they land (active ones by
// their impact, inactive ones by their program-4 instance), the finale's hit
// on all targets in the default ending only, the wait for the host to clear
// every mark, the orbit held while the host holds the effect, and the same
// calls from the shared object and the DLL.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/fmath.h"
#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {

// Targets 1..n around (0, 0, 200); group 19 = the targets; the caster at
// the origin; group 9 the caster and characters 40 and 41.
host::World DropWorld(int n, int32_t answer) {
  host::World w;
  w.battle.caster = 0;
  w.battle.targets.clear();
  w.characters.positions[0] = host::Place{0.0f, -3.0f, 0.0f};
  w.characters.yaws[0] = 0.5f;
  for (int c = 1; c <= n; ++c) {
    const float a = 0.5f * static_cast<float>(c);
    w.characters.positions[c] = host::Place{60.0f * std::cos(a), -1.0f * c, 200.0f + 60.0f * std::sin(a)};
    w.battle.targets.push_back(c);
    w.battle.list19.push_back(c);
  }
  w.battle.list9 = {0, 40, 41};
  w.battle.target_value = answer;
  return w;
}

PlayRun PlayIt(const host::World& w) { return Play("spell_0397", w); }

// The frame of the cue call into slot n.
int CueFrame(const PlayRun& run, int slot) {
  for (const HostCall* c : run.Of("ResourceItemInstall"))
    if (static_cast<int>(c->words[1]) == slot) return c->frame;
  return -1;
}

struct Ending {
  const char* name;
  int32_t answer;
  int drop_after;  // frames from F to the drop
};

class Drop : public ::testing::TestWithParam<std::tuple<Ending, int>> {};

TEST_P(Drop, EveryTargetHitAsItLandsAndTheFinaleOnlyByDefault) {
  const auto [ending, n] = GetParam();
  host::World w = DropWorld(n, ending.answer);
  w.characters.inactive = {2};  // target 2 (when there is one) is inactive
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;

  const int f = CueFrame(run, ending.answer != 0 ? 1 : 2);
  ASSERT_GT(f, 0);
  EXPECT_EQ(CueFrame(run, ending.answer != 0 ? 2 : 1), -1);
  const int drop = f + ending.drop_after;

  // Landing: every target falls from 20 + k frames after the drop for 30
  // frames and is given back reactive on its last; an active one is hit by
  // its impact (48 + k after the drop) the frame before, an inactive one by
  // its program-4 instance 20 frames after the drop.
  std::map<int, int> landed;
  for (const HostCall* c : run.Of("CharacterSetReactive"))
    if (c->words[1] == 1) landed[static_cast<int>(c->words[0])] = c->frame;
  ASSERT_EQ(landed.size(), static_cast<size_t>(n));
  std::map<int, std::vector<int>> hits;
  for (const HostCall* c : run.Of("BattleHit")) hits[static_cast<int>(c->words[1])].push_back(c->frame);
  // The finale's one hit on all targets (-5) comes first, by default only.
  const std::vector<int> all = hits[-5];
  hits.erase(-5);
  EXPECT_EQ(all, ending.answer != 0 ? std::vector<int>{f + 90} : std::vector<int>{});
  ASSERT_EQ(hits.size(), static_cast<size_t>(n));
  for (int t = 1; t <= n; ++t) {
    const std::string at = "target " + std::to_string(t);
    const int k = landed[t] - drop - 49;
    EXPECT_GE(k, 0) << at;
    EXPECT_LE(k, 10) << at;
    const std::vector<int> want = {t == 2 ? drop + 20 : landed[t] - 1};
    EXPECT_EQ(hits[t], want) << at;
  }
  // The impact instances: program 2 at the target's place, one per active
  // target; the finale's programs 1 and 3 only by default.
  int impacts = 0, finale = 0;
  for (const Strike& s : run.strikes) {
    if (s.program == 2) ++impacts;
    if (s.program == 1 || s.program == 3) ++finale;
  }
  EXPECT_EQ(impacts, n >= 2 ? n - 1 : n);
  EXPECT_EQ(finale, ending.answer != 0 ? 2 : 0);
  EXPECT_GE(run.EndReport(), run.LastRelease());
}

INSTANTIATE_TEST_SUITE_P(Endings, Drop,
                         ::testing::Combine(::testing::Values(Ending{"Finale", 1, 181}, Ending{"Alternative", 0, 100}),
                                            ::testing::Values(1, 3, 8, 32)),
                         CaseAndTargetsName());

// Every cue installs kind-9 item 0 of the package: the opening into host
// slot (7, 0), the ending into (7, 1) by default and (7, 2) in the
// alternative, and each target's landing into (7, 3).
TEST(Spell0397, EveryCueInstallsItemZero) {
  for (int32_t answer : {1, 0}) {
    const PlayRun run = PlayIt(DropWorld(3, answer));
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    for (const HostCall* c : run.Of("ResourceGetItem"))
      if (c->words[1] == 9) EXPECT_EQ(c->words[2], 0u) << c->Text();
    std::vector<uint32_t> slots;
    std::set<uint32_t> items;
    for (const HostCall* c : run.Of("ResourceItemInstall")) {
      EXPECT_EQ(c->words[0], 7u) << c->Text();
      slots.push_back(c->words[1]);
      items.insert(c->words[2]);
    }
    const std::vector<uint32_t> want = {0, answer != 0 ? 1u : 2u, 3, 3, 3};
    EXPECT_EQ(slots, want) << answer;
    ASSERT_EQ(items.size(), 1u) << answer;
    EXPECT_NE(*items.begin(), 0u) << answer;
  }
}

// The caster is set down 105 units from the aim point on the line of the aim
// heading, at its own height: the centre of group 19, or in the listed scene
// the first target's point 16.
TEST(Spell0397, AimPointByScene) {
  for (int32_t scene : {0, 0x2380000}) {
    host::World w = DropWorld(3, 1);
    w.scene.scene_id = scene;
    const PlayRun run = PlayIt(w);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    Vec3 aim{0.0f, 0.0f, 0.0f};
    if (scene == 0) {
      for (int c = 1; c <= 3; ++c) {
        aim.x += Position(w, c).x / 3.0f;
        aim.z += Position(w, c).z / 3.0f;
      }
    } else {
      aim = Point(w, 1, 16);
    }
    const HostCall* set = nullptr;
    for (const HostCall* c : run.Of("CharacterSetPosition"))
      if (c->words[0] == 0) set = c;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->frame, 277);
    const float dx = set->floats[0] - aim.x, dz = set->floats[2] - aim.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 105.0f, 0.01f) << scene;
    EXPECT_FLOAT_EQ(set->floats[1], -3.0f) << scene;
    // On the caster's side of the aim point.
    EXPECT_LT(std::sqrt(set->floats[0] * set->floats[0] + set->floats[2] * set->floats[2]),
              std::sqrt(aim.x * aim.x + aim.z * aim.z)) << scene;
  }
}

// An empty group 19 has no centre: the aim point is then the caster's own
// place, and the caster is set down 105 units from it.
TEST(Spell0397, EmptyGroupAimsAtTheCaster) {
  host::World w = DropWorld(3, 1);
  w.battle.list19.clear();
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  const HostCall* set = nullptr;
  for (const HostCall* c : run.Of("CharacterSetPosition"))
    if (c->words[0] == 0) set = c;
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(std::isfinite(set->floats[0]) && std::isfinite(set->floats[2]));
  EXPECT_NEAR(std::sqrt(set->floats[0] * set->floats[0] + set->floats[2] * set->floats[2]), 105.0f, 0.01f);
  EXPECT_FLOAT_EQ(set->floats[1], -3.0f);
}

// A facing of 3 and an aim heading of -3: 16 yaws that move by less than
// 0.02 each, ending on the aim heading.
TEST(Spell0397, TurnTakesTheShortWay) {
  host::World w = DropWorld(1, 1);
  w.characters.yaws[0] = kThreeHalfPi - 3.0f;
  const float a = 3.0f - kPi / 2.0f;  // the direction whose heading is -3
  w.battle.list19 = {1};
  w.characters.positions[1] = host::Place{100.0f * std::cos(a), -1.0f, 100.0f * std::sin(a)};
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  std::vector<float> yaws;
  for (const HostCall* c : run.Of("ActorSetYaw")) yaws.push_back(c->numbers[1]);
  ASSERT_EQ(yaws.size(), 16u);
  float previous = kThreeHalfPi - 3.0f;
  for (float y : yaws) {
    float d = y - previous;
    if (d > kPi) d -= kTwoPi;
    if (d < -kPi) d += kTwoPi;
    EXPECT_LT(std::fabs(d), 0.02f);
    previous = y;
  }
  float last = kThreeHalfPi + 3.0f - kTwoPi;
  EXPECT_NEAR(yaws.back(), last, 1e-4f);
  EXPECT_EQ(run.Of("ActorSetYaw").front()->frame, 61);
}

// The script ends only once the host has cleared the marks of group 9's
// members (the caster aside), however long it takes.
TEST(Spell0397, ScriptWaitsForTheMarksToClear) {
  std::map<int, int> ends;
  for (int frames : {5, 150}) {
    host::World w = DropWorld(3, 1);
    w.characters.mark_frames = frames;
    const PlayRun run = PlayIt(w);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    const auto marks = run.Of("CharacterMarkA");
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0]->words[0], 40u);
    EXPECT_EQ(marks[1]->words[0], 41u);
    EXPECT_EQ(run.Of("CharacterMarkB").size(), 2u);
    const int cleared = marks.back()->frame + frames;
    EXPECT_GE(run.EndReport(), cleared);
    for (const HostCall* c : run.Of("ScreenSetOverlayActive"))
      if (c->words[0] == 0) ends[frames] = c->frame;
  }
  EXPECT_EQ(ends[150] - ends[5], 150 - 55);
}

// While the host holds the effect the orbit stands still (no tumble), but
// the fall goes on.
TEST(Spell0397, HoldFreezesTheOrbitNotTheFall) {
  host::World w = DropWorld(3, 1);
  const PlayRun free_run = PlayIt(w);
  ASSERT_EQ(free_run.result.status, host::kEnded) << free_run.result.message;
  const int drop = CueFrame(free_run, 1) + 181;
  const int l = free_run.loaded;  // the schedule counts host frames
  w.signals.on_hold = {{l + 400, 1}, {l + 420, 0}, {l + drop + 2, 1}, {l + drop + 60, 0}};
  const PlayRun held = PlayIt(w);
  ASSERT_EQ(held.result.status, host::kEnded) << held.result.message;
  int tumbles_in_hold = 0;
  for (const HostCall* c : held.Of("RandomFloatUpTo"))
    if (c->frame >= 401 && c->frame < 420) ++tumbles_in_hold;
  EXPECT_EQ(tumbles_in_hold, 0);
  std::map<int, int> free_land, held_land;
  for (const HostCall* c : free_run.Of("CharacterSetReactive"))
    if (c->words[1] == 1) free_land[static_cast<int>(c->words[0])] = c->frame;
  for (const HostCall* c : held.Of("CharacterSetReactive"))
    if (c->words[1] == 1) held_land[static_cast<int>(c->words[0])] = c->frame;
  ASSERT_EQ(held_land.size(), 3u);
  // The drop comes as late as the hold kept the script's frames back: none,
  // since the script runs on while the host holds.
  EXPECT_EQ(CueFrame(held, 1), CueFrame(free_run, 1));
  for (auto [t, frame] : free_land) EXPECT_EQ(held_land[t] - frame, 0) << t;
}

TEST(Spell0397, SharedObjectAndDllMakeTheSameCalls) {
  for (int n : {3, 32}) {
    Request rq;
    rq.plugin = "spell_0397";
    rq.world = DropWorld(n, n == 3 ? 1 : 0);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
