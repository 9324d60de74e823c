// The single-target members: the particle at point 17 of the first target,
// turned to its facing; the sounds; one hit on all targets at the member's
// moment; the dim and its restore; spell_0094's burst and late particle.
#include <algorithm>
#include <cmath>

#include "tests/common/ego_member_fixture.h"

namespace egofam {
namespace {

constexpr float kThird = 1.0f / 3.0f;

struct Member {
  const char* name;
  float colour[3];    // dimmed colour factors (the fourth stays 1.0)
  float background[4];
  int32_t buffer;     // PppManager buffer
  bool bank;          // SoundBankLoad of sound item 1
  std::vector<int> sound0, sound1;  // calls of each sound's start (empty: none)
  int hit;            // call of the hit, not large / large
  int hit_large;
  int restore;        // call of the restore's start
  int program, program_large;
  float k, k_large;
  bool extras;        // spell_0094's burst and late particle
  bool sound_at_point;  // the sounds play at the particle's point
};
const Member kMembers[] = {
    {.name = "spell_0094", .colour = {kThird, kThird, kThird}, .background = {kThird, kThird, kThird, kThird},
     .buffer = 0x100000, .bank = true, .sound0 = {1}, .sound1 = {1}, .hit = 30, .hit_large = 39, .restore = 61,
     .program = 0, .program_large = 3, .k = 0.24f, .k_large = 0.96f, .extras = true, .sound_at_point = true},
    {.name = "spell_0096", .colour = {kThird, kThird, kThird}, .background = {kThird, kThird, kThird, kThird},
     .buffer = 0x200000, .bank = true, .sound0 = {1}, .sound1 = {1}, .hit = 29, .hit_large = 29, .restore = 61,
     .program = 0, .program_large = 1, .k = 1.0f, .k_large = 1.0f, .extras = false, .sound_at_point = true},
    {.name = "spell_0087", .colour = {0.5f, 0.5f, 0.5f}, .background = {0.5f, 0.5f, 0.5f, 0.5f}, .buffer = 0x100000,
     .bank = true, .sound0 = {1}, .sound1 = {1}, .hit = 5, .hit_large = 5, .restore = 30, .program = 0,
     .program_large = 0, .k = 0.9f, .k_large = 0.9f, .extras = false, .sound_at_point = true},
    {.name = "spell_0090", .colour = {0.5f, kThird, kThird}, .background = {0.5f, kThird, kThird, kThird},
     .buffer = 0x100000, .bank = true, .sound0 = {3}, .sound1 = {1}, .hit = 24, .hit_large = 24, .restore = 61,
     .program = 0, .program_large = 0, .k = 0.9f, .k_large = 0.9f, .extras = false, .sound_at_point = false},
    {.name = "spell_0083", .colour = {0.5f, 0.5f, 0.5f}, .background = {0.5f, 0.5f, 0.5f, 0.5f}, .buffer = 0x100000,
     .bank = true, .sound0 = {1}, .sound1 = {1}, .hit = 8, .hit_large = 8, .restore = 30, .program = 3,
     .program_large = 3, .k = 1.0f, .k_large = 1.0f, .extras = false, .sound_at_point = true},
    {.name = "spell_0089", .colour = {0.5f, 0.5f, 0.5f}, .background = {0.5f, 0.5f, 0.5f, 0.5f}, .buffer = 0x200000,
     .bank = false, .sound0 = {1}, .sound1 = {}, .hit = 15, .hit_large = 15, .restore = 30, .program = 0,
     .program_large = 0, .k = 1.1f, .k_large = 1.1f, .extras = false, .sound_at_point = true},
};

struct Case {
  const Member* member;
  int targets;
  bool large;  // the first target is of a large kind
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.member->name << " " << c.targets << " targets" << (c.large ? " large" : "");
}

class SingleTargetPlay : public ::testing::TestWithParam<const Member*> {};

void PlayAndCheck(const Case& c) {
  const Member& m = *c.member;
  PlaySetup setup;
  setup.world.battle.targets = {};
  for (int i = 0; i < c.targets; ++i) setup.world.battle.targets.push_back(5 + i);
  const int first = 5;
  setup.world.particles.lifetime = 30;
  setup.world.characters.yaws[first] = 0.5f;
  if (c.large) setup.world.characters.kinds[first] = 4209;
  setup.snapshot_call = 10;
  const host::World start = setup.world;
  Playthrough run = Play(m.name, setup);
  ExpectCleanEnd(run);
  if (::testing::Test::HasFatalFailure()) return;
  // Only members with the size test tell a large target apart.
  const bool large = c.large && (m.program != m.program_large || m.hit != m.hit_large || m.k != m.k_large);

  // The resources: the member's buffer, its sound bank.
  auto init = run.Calls("PppManagerInit");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0]->Int(3), m.buffer);
  auto banks = run.Calls("SoundBankLoad");
  ASSERT_EQ(banks.size(), m.bank ? 1u : 0u);
  if (m.bank) {
    EXPECT_EQ(run.SoundIndex(*banks[0]), 1);
    EXPECT_EQ(banks[0]->Int(1), 0);
    EXPECT_EQ(banks[0]->Int(2), 2);
  }

  // One hit, on every target, at the member's moment.
  auto hits = run.Calls("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(run.Call(hits[0]->frame), large ? m.hit_large : m.hit);
  EXPECT_EQ(hits[0]->Int(0), start.battle.caster);
  EXPECT_EQ(hits[0]->Int(1), -5);
  EXPECT_EQ(hits[0]->Int(2), 0);

  // The particle: point 17 of the first target's object (its height - 0.2
  // unless large, in the members that ask), the first target's facing.
  auto point = run.Calls("ActorGetPointPosition");
  ASSERT_FALSE(point.empty());
  EXPECT_EQ(run.host->Get<host::Characters>().CharacterOf(point[0]->Words().at(0)), first);
  EXPECT_EQ(point[0]->Int(1), 17);
  float y = point[0]->Floats(2).at(1);
  auto height = run.Calls("ActorGetHeightY");
  const bool tested = m.program != m.program_large || m.k != m.k_large;
  if (tested && !large) {
    ASSERT_EQ(height.size(), 1u);
    y = height[0]->RetFloat() - 0.2f;
  } else {
    EXPECT_TRUE(height.empty());
  }
  // Started by the set-up in the start routine, first stepped in call 1.
  ASSERT_FALSE(run.Instances().empty());
  EXPECT_EQ(run.Instances()[0].start_frame, 0);
  EXPECT_EQ(run.Instances()[0].program_index, large ? m.program_large : m.program);
  std::vector<float> w = run.FirstStepMatrix(0);
  ASSERT_EQ(w.size(), 16u);
  EXPECT_FLOAT_EQ(w[13], y);
  const float k = large ? m.k_large : m.k;
  // The facing: 3 pi / 2 - yaw about the y axis, uniform scale k.
  const float facing = 3.0f * 3.14159265f / 2.0f - 0.5f;
  EXPECT_NEAR(w[0], k * std::cos(facing), 0.01f * k);
  EXPECT_NEAR(std::fabs(w[2]), k * std::fabs(std::sin(facing)), 0.01f * k);
  EXPECT_NEAR(w[5], k, 1e-5f * k);
  for (const host::Event* e : run.Calls("CharacterGetYaw")) EXPECT_EQ(e->Int(0), first);

  // The sounds: items 0 and 1 of kind 6, started in their calls, at the
  // particle's point (spell_0090: the point taken through the matrix).
  std::vector<int> s0, s1;
  auto sounds = run.Calls("SoundPlayAt");
  ASSERT_EQ(sounds.size(), m.sound0.size() + m.sound1.size());
  for (const host::Event* e : sounds) {
    const std::vector<float> p = e->Floats(1);
    if (m.sound_at_point) {
      EXPECT_FLOAT_EQ(p.at(0), w[12]);
      EXPECT_FLOAT_EQ(p.at(1), w[13]);
      EXPECT_FLOAT_EQ(p.at(2), w[14]);
    }
  }
  for (const host::Event* e : sounds) {
    const int index = run.SoundIndex(*e);
    ASSERT_TRUE(index == 0 || index == 1) << index;
    (index == 0 ? s0 : s1).push_back(run.Call(e->frame));
  }
  EXPECT_EQ(s0, m.sound0);
  EXPECT_EQ(s1, m.sound1);

  // The dim reaches its colour after 10 frames and holds it until the
  // restore, which takes 20 frames and hands the host's values back.
  auto full = FactorCalls(run, m.colour[0], m.colour[1], m.colour[2], 1.0f);
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(full.front(), 10);
  EXPECT_EQ(full.back(), m.restore - 1);
  // The background factors scale what the scene had at the start.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(run.snapshot.scene.background[i],
              static_cast<int32_t>(static_cast<float>(start.scene.background[i]) * m.background[i]))
        << i;
  ExpectSceneRestored(run, start);
  EXPECT_EQ(run.CallsOf("ScreenSetLevel"), std::vector<int>{m.restore + 19});

  int end = std::max(m.restore + 19, 30);
  if (m.extras) {
    // The burst with the hit (program 2, a third of a size, above the
    // point), the late particle at 58 (program 1, 50 below).
    const int hit = large ? m.hit_large : m.hit;
    ASSERT_EQ(run.Instances().size(), 3u);
    EXPECT_EQ(run.InstanceStarts(), (std::vector<int>{run.Call(0), hit, 58}));
    EXPECT_EQ(run.InstancePrograms(), (std::vector<int>{large ? 3 : 0, 2, 1}));
    std::vector<float> b = run.FirstStepMatrix(1), l = run.FirstStepMatrix(2);
    ASSERT_EQ(b.size(), 16u);
    ASSERT_EQ(l.size(), 16u);
    EXPECT_FLOAT_EQ(b[13] - w[13], large ? 20.0f : 4.0f);
    EXPECT_FLOAT_EQ(l[13] - w[13], -50.0f);
    EXPECT_NEAR(b[5], 0.288f, 1e-6f);
    EXPECT_NEAR(l[5], 0.16f, 1e-6f);
    end = std::max(end, 58 + 29);
  } else {
    EXPECT_EQ(run.Instances().size(), 1u);
  }
  EXPECT_EQ(run.EndCall(), end);
}

// One and three targets, and a large first target where the member tells.
TEST_P(SingleTargetPlay, ParticleSoundsHitDimAndEnd) {
  const Member* m = GetParam();
  std::vector<Case> cases = {
      {.member = m, .targets = 1, .large = false},
      {.member = m, .targets = 3, .large = false},
  };
  if (m->program != m->program_large || m->hit != m->hit_large) cases.push_back({m, 1, true});
  for (const Case& c : cases) {
    std::ostringstream name;
    PrintTo(c, &name);
    SCOPED_TRACE(name.str());
    PlayAndCheck(c);
  }
}

const Member* const kMemberList[] = {&kMembers[0], &kMembers[1], &kMembers[2],
                                     &kMembers[3], &kMembers[4], &kMembers[5]};

INSTANTIATE_TEST_SUITE_P(Members, SingleTargetPlay, ::testing::ValuesIn(kMemberList),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace egofam
