// The multi-hit members played with 1, 3, 8, 9 and 32 targets and 0, 1 and 7 hits
// in all: the hits the host asked for, one at a time R + 1 frames apart, each
// to the target the weighted draw picks; each hit's particle, sound and hit
// moment; the dim, the restore, the caster motion and the end.
#include <algorithm>
#include <map>

#include "tests/common/ego_member_fixture.h"

namespace egofam {
namespace {

struct Variant {
  int hit_frame;  // the slot frame of the hit; 0: reported as the slot starts
  bool burst;     // a burst particle (program 0) at the hit
  int program, program_large;
};
const std::map<char, Variant> kVariants = {
    {'A', {30, true, 1, 2}}, {'B', {21, false, 1, 1}}, {'C', {0, false, 0, 0}}, {'D', {27, false, 0, 1}},
    {'E', {15, false, 0, 1}}, {'F', {15, false, 0, 0}}, {'G', {8, false, 0, 0}},
};

struct Member {
  const char* name;
  bool dims;
  float dim;
  int reload;   // R
  int restore;  // E
  int motion;   // -1: none
  char variant;
};
const Member kMembers[] = {
    {.name = "spell_0682", .dims = true, .dim = 0.3f, .reload = 28, .restore = 60, .motion = -1, .variant = 'A'},
    {.name = "spell_0439", .dims = true, .dim = 0.3f, .reload = 28, .restore = 60, .motion = 114, .variant = 'A'},
    {.name = "spell_0676", .dims = true, .dim = 0.5f, .reload = 20, .restore = 40, .motion = -1, .variant = 'C'},
    {.name = "spell_0412", .dims = true, .dim = 0.5f, .reload = 20, .restore = 40, .motion = 106, .variant = 'C'},
    {.name = "spell_0678", .dims = true, .dim = 0.3f, .reload = 28, .restore = 60, .motion = -1, .variant = 'B'},
    {.name = "spell_0441", .dims = true, .dim = 0.3f, .reload = 27, .restore = 60, .motion = 114, .variant = 'D'},
    {.name = "spell_0414", .dims = true, .dim = 0.5f, .reload = 20, .restore = 40, .motion = 106, .variant = 'E'},
    {.name = "spell_0621", .dims = true, .dim = 0.5f, .reload = 20, .restore = 40, .motion = -1, .variant = 'F'},
    {.name = "spell_0425", .dims = true, .dim = 0.3f, .reload = 28, .restore = 60, .motion = 114, .variant = 'B'},
    {.name = "spell_0618", .dims = true, .dim = 0.5f, .reload = 22, .restore = 40, .motion = -1, .variant = 'G'},
    {.name = "spell_0684", .dims = true, .dim = 0.3f, .reload = 27, .restore = 60, .motion = -1, .variant = 'D'},
    {.name = "spell_0500", .dims = false, .dim = 1.0f, .reload = 17, .restore = 0, .motion = 106, .variant = 'E'},
};

// Hits per target for a number of targets and a total.
// Beyond eight targets the hits lie on the later targets too, and a total of
// one hit per target gives every target its own.
std::vector<int> HitsFor(int targets, int total) {
  if (total == 0) return std::vector<int>(targets, 0);
  if (total == targets) return std::vector<int>(targets, 1);
  if (targets == 1) return {total};
  if (targets == 3) return total == 1 ? std::vector<int>{0, 1, 0} : std::vector<int>{3, 0, 4};
  if (targets == 8)
    return total == 1 ? std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1} : std::vector<int>{1, 0, 2, 0, 1, 1, 0, 2};
  std::vector<int> hits(targets, 0);
  if (total == 1) {
    hits.back() = 1;
  } else {
    for (int i : {0, 8, targets / 2, targets - 2}) hits[i] += 1;
    hits.back() += 3;
  }
  return hits;
}

// The target each hit goes to, from the draws the effect made: the weighted
// choice over the hits still to come, with the last target as the fall-back.
std::vector<int> ReplayChoices(const Playthrough& run, std::vector<int> hits) {
  std::vector<int> chosen;
  const auto& events = run.host->Events();
      std::vector<float> draws;
  int remaining = 0;
  for (int h : hits) remaining += h;
  const int count = static_cast<int>(hits.size());
  for (const host::Event& e : events) {
    if (e.kind != host::Event::HostCall) continue;
    if (e.Is(host::Routine::RandomFloat)) draws.push_back(e.RetFloat());
    if (!e.Is(host::Routine::ActorGetPointPosition) || e.frame < run.load_frame || draws.size() < 2) continue;
    // A slot start: its choice draw came two draws before.
    volatile float r = draws[draws.size() - 2] - 0.99f;
    std::vector<float> weight(count);
    for (int i = 0; i < count; ++i) weight[i] = static_cast<float>(hits[i]) / static_cast<float>(remaining);
    int c = count - 1;
    for (int i = 0; i < count - 1; ++i) {
      if (weight[i] > r) {
        c = i;
        break;
      }
      r = r - weight[i];
    }
    chosen.push_back(c);
    --remaining;
    if (remaining > 0) --hits[c];
  }
  return chosen;
}

struct Case {
  const Member* member;
  int targets;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.member->name << " " << c.targets << " targets"; }

class MultiHitPlay : public ::testing::TestWithParam<Case> {};

struct HitRun {
  const Member* member;
  int targets;
  int total;
};

void PlayAndCheck(const HitRun& k) {
  const Member& m = *k.member;
  const Variant& v = kVariants.at(m.variant);
  PlaySetup setup;
  setup.world.battle.targets = Characters(k.targets);
  setup.world.particles.lifetime = 30;
  setup.world.characters.motion_frames = 30;
  const std::vector<int> hits = HitsFor(k.targets, k.total);
  for (int i = 0; i < k.targets; ++i) setup.world.battle.hits[i + 1] = hits[i];
  const host::World start = setup.world;
  Playthrough run = Play(m.name, setup);
  ExpectCleanEnd(run);
  if (::testing::Test::HasFatalFailure()) return;
  const int caster = start.battle.caster;

  // The host is asked once per target, with the caster first.
  auto asked = run.Calls("BattleGetHitCount");
  ASSERT_EQ(asked.size(), static_cast<size_t>(k.targets));
  for (int i = 0; i < k.targets; ++i) {
    EXPECT_EQ(asked[i]->Int(0), caster);
    EXPECT_EQ(asked[i]->Int(1), i + 1);
    EXPECT_EQ(run.Call(asked[i]->frame), 1);
  }

  // One slot per hit, R + 1 frames apart from the first call on; each hit
  // at its slot's hit moment, to the target the draw picked.
  const std::vector<int> chosen = ReplayChoices(run, hits);
  ASSERT_EQ(chosen.size(), static_cast<size_t>(k.total));
  std::vector<int> slot_starts, hit_calls, expected_targets;
  for (int n = 0; n < k.total; ++n) {
    slot_starts.push_back(1 + n * (m.reload + 1));
    hit_calls.push_back(slot_starts.back() + v.hit_frame);
    expected_targets.push_back(chosen[n] + 1);
  }
  EXPECT_EQ(run.CallsOf("SoundPlayAt"), slot_starts);
  EXPECT_EQ(run.CallsOf("BattleHit"), hit_calls);
  std::vector<int> hit_targets;
  std::map<int, int> per_target;
  for (const host::Event* e : run.Calls("BattleHit")) {
    EXPECT_EQ(e->Int(0), caster);
    EXPECT_EQ(e->Int(2), 32);
    hit_targets.push_back(e->Int(1));
    ++per_target[e->Int(1)];
  }
  EXPECT_EQ(hit_targets, expected_targets);
  // With the draws of this seed no hit falls back on a target without hits:
  // every target gets what the host asked for.
  for (int i = 0; i < k.targets; ++i) EXPECT_EQ(per_target[i + 1], hits[i]) << "target " << i + 1;

  // Particles: the slot's program at its start, the burst's at the hit.
  std::vector<std::pair<int, int>> particles, expected_particles;
  for (int n = 0; n < k.total; ++n) {
    expected_particles.push_back({slot_starts[n], v.program});
    if (v.burst) expected_particles.push_back({hit_calls[n], 0});
  }
  for (const auto& i : run.Instances()) particles.push_back({run.Call(i.start_frame), i.program_index});
  std::sort(particles.begin(), particles.end());
  std::sort(expected_particles.begin(), expected_particles.end());
  EXPECT_EQ(particles, expected_particles);

  // The last hit (or, with none, the first call) closes the effect.
  const int last = k.total > 0 ? slot_starts.back() : 1;
  if (m.motion >= 0) {
    auto motions = run.Calls("CharacterStartMotion");
    ASSERT_EQ(motions.size(), 1u);
    EXPECT_EQ(run.Call(motions[0]->frame), last);
    EXPECT_EQ(motions[0]->Int(0), caster);
    EXPECT_EQ(motions[0]->Int(1), m.motion);
    auto states = run.Calls("CharacterSetState");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]->Int(0), caster);
    EXPECT_EQ(states[0]->Int(1), 0);
    // The program waits for the motion, which ends 30 frames after its start.
    EXPECT_EQ(run.Call(states[0]->frame), std::max(last + 30, m.dims ? last + m.restore + 1 : 0));
  } else {
    EXPECT_TRUE(run.Calls("CharacterStartMotion").empty());
  }

  if (m.dims) {
    // Dimmed over 10 frames, held until E frames after the last hit, faded
    // back over 20 frames and handed back.
    auto full = FactorCalls(run, m.dim, m.dim, m.dim, 1.0f);
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(full.front(), 10);
    EXPECT_EQ(full.back(), last + m.restore - 1);
    EXPECT_EQ(run.CallsOf("ScreenSetLevel"), std::vector<int>{last + m.restore + 19});
    ExpectSceneRestored(run, start);
    EXPECT_EQ(run.EndCall(), last + m.restore + 19);
  } else {
    EXPECT_TRUE(run.Calls("ColorFactorsSet").empty());
    // The end comes with the motion's end (or the last particle's, 30 steps).
    EXPECT_EQ(run.EndCall(), last + 30);
  }
}

// Hit totals 0, 1 and 7 over the case's targets, and beyond eight targets
// one hit for every target.
TEST_P(MultiHitPlay, HitsSoundsParticlesDimAndEnd) {
  std::vector<int> totals = {0, 1, 7};
  if (GetParam().targets > 8) totals.push_back(GetParam().targets);
  for (int total : totals) {
    SCOPED_TRACE(std::to_string(total) + " hits");
    PlayAndCheck({GetParam().member, GetParam().targets, total});
  }
}

std::vector<Case> AllCases() {
  std::vector<Case> out;
  for (const Member& m : kMembers)
    for (int targets : {1, 3, 8, 9, 32}) out.push_back({&m, targets});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Members, MultiHitPlay, ::testing::ValuesIn(AllCases()), [](const auto& info) {
  return std::string(info.param.member->name) + "_targets" + std::to_string(info.param.targets);
});

// A hit whose slot is still busy waits for it and then starts at once: with
// particles of 110 steps the sixth hit of spell_0676 (R + 1 = 21) reuses the
// first hit's slot in the call after that particle has ended, at 111 instead
// of 106.
TEST(MultiHitSlots, BusySlotHoldsTheHitUntilItIsFree) {
  PlaySetup setup;
  setup.world.battle.targets = {1};
  setup.world.battle.hits[1] = 6;
  setup.world.particles.lifetime = 110;
  Playthrough run = Play("spell_0676", setup);
  ExpectCleanEnd(run);
  EXPECT_EQ(run.CallsOf("BattleHit"), (std::vector<int>{1, 22, 43, 64, 85, 111}));
  EXPECT_EQ(run.InstanceStarts(), (std::vector<int>{1, 22, 43, 64, 85, 111}));
  // The last particle ends 110 steps after its start, its slot after it.
  EXPECT_EQ(run.EndCall(), 111 + 110);
}

// While the scene is paused the programs wait and the particles go on: a
// pause of five frames from call 10 moves the first hit (slot frame 21) and
// the second slot by five frames; the first particle still ends with its
// 30th step.
TEST(MultiHitSlots, PauseHoldsTheProgramsNotTheParticles) {
  PlaySetup setup;
  setup.world.battle.targets = {1};
  setup.world.battle.hits[1] = 2;
  setup.world.particles.lifetime = 30;
  setup.world.scene.paused = {{12, 16}};  // calls 10 to 14 (the first call is frame 3)
  Playthrough run = Play("spell_0678", setup);
  ExpectCleanEnd(run);
  ASSERT_EQ(run.load_frame, 3);
  EXPECT_EQ(run.CallsOf("BattleHit"), (std::vector<int>{22 + 5, 51 + 5}));
  EXPECT_EQ(run.CallsOf("SoundPlayAt"), (std::vector<int>{1, 30 + 5}));
  EXPECT_EQ(run.CallsOf("PppInstanceRelease").front(), 30);
}

// The target's size: a large kind or the host's large flag keeps point 17's
// height (with a draw of +-10 in the two-particle slots) and picks the large
// program and scale; otherwise the particle sits at the object's height - 0.2.
struct LargeCase {
  const char* name;
  int kind;         // CharacterGetKind of the target
  bool flag;        // the host's large flag
  bool large;       // what the effect makes of it
  int program;      // the slot's particle program
  float k;          // scale factor on the size draw
  bool burst;       // a burst 4 (20 when large) above the slot's point
};
const LargeCase kLargeCases[] = {
    {.name = "spell_0682", .kind = 4209, .flag = false, .large = true, .program = 2, .k = 1.2f * 0.9f, .burst = true},
    {.name = "spell_0682", .kind = 0, .flag = false, .large = false, .program = 1, .k = 0.3f * 0.8f, .burst = true},
    {.name = "spell_0439", .kind = 0, .flag = true, .large = true, .program = 2, .k = 1.2f * 0.9f, .burst = true},
    {.name = "spell_0441", .kind = 0, .flag = true, .large = true, .program = 1, .k = 1.0f, .burst = false},
    {.name = "spell_0441", .kind = 4236, .flag = false, .large = true, .program = 1, .k = 1.0f, .burst = false},
    {.name = "spell_0414", .kind = 4210, .flag = false, .large = false, .program = 0, .k = 1.1f, .burst = false},
    {.name = "spell_0414", .kind = 4232, .flag = false, .large = true, .program = 1, .k = 1.1f, .burst = false},
    {.name = "spell_0621", .kind = 4225, .flag = false, .large = true, .program = 0, .k = 1.1f, .burst = false},
    {.name = "spell_0621", .kind = 0, .flag = false, .large = false, .program = 0, .k = 1.1f, .burst = false},
};

void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name << " kind " << c.kind << (c.flag ? " flag" : ""); }

class MultiHitLarge : public ::testing::TestWithParam<LargeCase> {};

TEST_P(MultiHitLarge, SizePicksProgramHeightAndScale) {
  const LargeCase& k = GetParam();
  PlaySetup setup;
  setup.world.battle.targets = {4};
  setup.world.battle.hits[4] = 1;
  setup.world.characters.kinds[4] = k.kind;
  if (k.flag) setup.world.characters.large_characters = {4};
  Playthrough run = Play(k.name, setup);
  ExpectCleanEnd(run);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(run.Instances().empty());
  EXPECT_EQ(run.Instances()[0].program_index, k.program);

  // The slot's draws: choice, size, (large two-particle: height), x, z.
  std::vector<float> draws;
  for (const host::Event* e : run.Calls("RandomFloat")) draws.push_back(e->RetFloat());
  ASSERT_EQ(draws.size(), k.burst && k.large ? 5u : 4u);
  auto point = run.Calls("ActorGetPointPosition");
  ASSERT_FALSE(point.empty());
  const float point_y = point.back()->Floats(2).at(1);
  auto sound = run.Calls("SoundPlayAt");
  ASSERT_EQ(sound.size(), 1u);
  const float y = sound[0]->Floats(1).at(1);
  if (!k.large) {
    auto height = run.Calls("ActorGetHeightY");
    ASSERT_EQ(height.size(), 1u);
    EXPECT_FLOAT_EQ(y, height[0]->RetFloat() - 0.2f);
  } else if (k.burst) {
    EXPECT_FLOAT_EQ(y, point_y + (draws[2] - 0.99f) * 20.0f - 10.0f);
  } else {
    EXPECT_EQ(y, point_y);
  }
  // Scale: k times the size draw, uniform.
  const float size = (draws[1] - 0.99f) * 0.4f + 0.8f;
  std::vector<float> m = run.FirstStepMatrix(0);
  ASSERT_EQ(m.size(), 16u);
  EXPECT_FLOAT_EQ(m[0], k.k * size);
  EXPECT_FLOAT_EQ(m[5], k.k * size);
  EXPECT_FLOAT_EQ(m[13], y);

  if (k.burst) {
    // At the slot's 30th frame, with the hit: program 0 at a third of the
    // size, raised above the slot's point.
    ASSERT_EQ(run.Instances().size(), 2u);
    EXPECT_EQ(run.Instances()[1].program_index, 0);
    EXPECT_EQ(run.InstanceStarts()[1], 31);
    EXPECT_EQ(run.CallsOf("BattleHit"), std::vector<int>{31});
    std::vector<float> b = run.FirstStepMatrix(1);
    ASSERT_EQ(b.size(), 16u);
    EXPECT_FLOAT_EQ(b[13] - m[13], k.large ? 20.0f : 4.0f);
    EXPECT_EQ(b[12], m[12]);
    EXPECT_FLOAT_EQ(b[0], size * 0.3f * 0.8f);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, MultiHitLarge, ::testing::ValuesIn(kLargeCases), [](const auto& info) {
  return std::string(info.param.name) + "_kind" + std::to_string(info.param.kind) + (info.param.flag ? "_flag" : "");
});

// A negative count from the host deals no hit to that target, and the total
// of the others is dealt.
TEST(MultiHitCounts, NegativeCountDealsNoHit) {
  PlaySetup setup;
  setup.world.battle.targets = {1, 2};
  setup.world.battle.hits[1] = -3;
  setup.world.battle.hits[2] = 2;
  Playthrough run = Play("spell_0678", setup);
  ExpectCleanEnd(run);
  auto hits = run.Calls("BattleHit");
  ASSERT_EQ(hits.size(), 2u);
  for (const host::Event* e : hits) EXPECT_EQ(e->Int(1), 2);
}

// More targets than the runtime's group holds: every target is asked, and
// the hits of the targets after the eighth are dealt too.
TEST(MultiHitCounts, TargetsBeyondTheGroupAreHit) {
  PlaySetup setup;
  setup.world.battle.targets = Characters(12);
  for (int ch = 1; ch <= 12; ++ch) setup.world.battle.hits[ch] = ch > 8 ? 5 : (ch == 3 ? 1 : 0);
  Playthrough run = Play("spell_0621", setup);
  ExpectCleanEnd(run);
  EXPECT_EQ(run.Calls("BattleGetHitCount").size(), 12u);
  std::map<int, int> per_target;
  for (const host::Event* e : run.Calls("BattleHit")) ++per_target[e->Int(1)];
  EXPECT_EQ(per_target, (std::map<int, int>{{3, 1}, {9, 5}, {10, 5}, {11, 5}, {12, 5}}));
}

}  // namespace
}  // namespace egofam
