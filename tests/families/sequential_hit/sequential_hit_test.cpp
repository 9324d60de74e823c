// The per-target sequential members: one target after the other at the
// member's interval, each with particle program 0 and sound 0 in its start
// frame; the hits, the dim and its restore, the body-width sizing, and the
// end once the last particle has finished.
#include <algorithm>

#include "tests/common/ego_member_fixture.h"

namespace egofam {
namespace {

enum class Hit { None, After, AtStart };
struct Member {
  const char* name;
  bool dims;
  bool listed;  // the characters of the host's list
  int first;    // call of the first start
  int every;    // calls between two starts
  Hit hit;
  float k;      // the particle's scale at point 17 (0: sized by the body width)
};
const Member kMembers[] = {
    {.name = "spell_0402", .dims = true, .listed = false, .first = 1, .every = 13, .hit = Hit::After, .k = 0.17f},
    {.name = "spell_0405", .dims = true, .listed = false, .first = 1, .every = 8, .hit = Hit::None, .k = 0.3f},
    {.name = "spell_0427", .dims = true, .listed = false, .first = 1, .every = 8, .hit = Hit::None, .k = 1.0f},
    {.name = "spell_0400", .dims = true, .listed = false, .first = 1, .every = 8, .hit = Hit::None, .k = 0.25f},
    {.name = "spell_0007", .dims = false, .listed = false, .first = 1, .every = 16, .hit = Hit::None, .k = 0.0f},
    {.name = "spell_0332", .dims = false, .listed = true, .first = 2, .every = 13, .hit = Hit::AtStart, .k = 0.3f},
    {.name = "spell_0005", .dims = false, .listed = false, .first = 1, .every = 16, .hit = Hit::None, .k = 0.0f},
};

struct Case {
  const Member* member;
  int count;    // targets (or listed characters)
  int visited;  // what the group holds of them
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.member->name << " " << c.count << " characters"; }

class SequentialPlay : public ::testing::TestWithParam<Case> {};

TEST_P(SequentialPlay, VisitsHitsDimAndEnd) {
  const Case& c = GetParam();
  const Member& m = *c.member;
  PlaySetup setup;
  setup.world.particles.lifetime = 30;
  const std::vector<int> characters = Characters(c.count);
  if (m.listed) {
    // The list is not the targets: the effect visits the list.
    setup.world.battle.targets = {40};
    setup.models = ListedCharacters(characters);
  } else {
    setup.world.battle.targets = characters;
  }
  const host::World start = setup.world;
  Playthrough run = Play(m.name, setup);
  ExpectCleanEnd(run);
  if (HasFatalFailure()) return;

  std::vector<int> starts;
  for (int i = 0; i < c.visited; ++i) starts.push_back(m.first + i * m.every);
  EXPECT_EQ(run.InstanceStarts(), starts);
  for (int p : run.InstancePrograms()) EXPECT_EQ(p, 0);
  EXPECT_EQ(run.CallsOf("SoundPlayAt"), starts);
  for (const host::Event* e : run.Calls("SoundPlayAt")) EXPECT_EQ(run.SoundIndex(*e), 0);

  // Each particle at its own character's point.
  for (int i = 0; i < c.visited; ++i) {
    std::vector<float> w = run.FirstStepMatrix(i);
    ASSERT_EQ(w.size(), 16u);
    if (m.k > 0.0f) {
      EXPECT_FLOAT_EQ(w[12], 10.0f * static_cast<float>(characters[i]));
      EXPECT_FLOAT_EQ(w[13], 17.0f);
      EXPECT_FLOAT_EQ(w[0], m.k);
      EXPECT_FLOAT_EQ(w[10], m.k);
    }
  }

  auto hits = run.Calls("BattleHit");
  std::vector<int> hit_calls;
  if (m.hit == Hit::After) {
    for (int s : starts) hit_calls.push_back(s + 11);
  } else if (m.hit == Hit::AtStart) {
    hit_calls = starts;
  }
  EXPECT_EQ(run.CallsOf("BattleHit"), hit_calls);
  for (size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i]->Int(0), m.hit == Hit::AtStart ? start.effect.handle : start.battle.caster);
    EXPECT_EQ(hits[i]->Int(1), characters[i]);
    EXPECT_EQ(hits[i]->Int(2), 0);
  }

  const int last = c.visited > 0 ? starts.back() : 0;
  if (m.dims) {
    // Dimmed to 0.5 over 10 frames; the restore starts 30 calls after the
    // last hit (spell_0402) or 41 after the last start, and takes 41 frames.
    int restore = m.hit == Hit::After ? last + 11 + 30 : last + 41;
    if (c.visited == 0) restore = 2;  // nobody to visit: restored at once
    EXPECT_EQ(run.CallsOf("ScreenSetLevel"), std::vector<int>{restore + 40});
    auto full = FactorCalls(run, 0.5f, 0.5f, 0.5f, 1.0f);
    if (c.visited > 0) {
      ASSERT_FALSE(full.empty());
      EXPECT_EQ(full.front(), 10);
      EXPECT_EQ(full.back(), restore - 1);
    }
    ExpectSceneRestored(run, start);
    EXPECT_EQ(run.EndCall(), restore + 40);
  } else {
    EXPECT_TRUE(run.Calls("ColorFactorsSet").empty());
    // The program ends in the call after the last start; the effect when
    // the last particle (30 steps) has ended.
    EXPECT_EQ(run.EndCall(), c.visited > 0 ? last + 29 : 2);
  }
}

std::vector<Case> AllCases() {
  std::vector<Case> out;
  for (const Member& m : kMembers) {
    // Every target the host names is visited, beyond the eighth too.
    for (int n : {1, 8, 9, 32}) out.push_back({&m, n, n});
  }
  // Nobody to visit.
  for (const char* name : {"spell_0402", "spell_0405", "spell_0007", "spell_0332"})
    for (const Member& m : kMembers)
      if (std::string(m.name) == name) out.push_back({&m, 0, 0});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Members, SequentialPlay, ::testing::ValuesIn(AllCases()), [](const auto& info) {
  return std::string(info.param.member->name) + "_" + std::to_string(info.param.count);
});

// spell_0007: the reference point raised by the body width (clamped to 1 to
// 18) times 10.5 / 5 and by the kind's lift, the size the width times 0.008
// (0.0056 for kind 12291); spell_0005: the width clamped to 1 to 20 times
// 0.135, the particle at the alternative position lowered by 3.7.
struct Width {
  int character;
  float width;
  int kind;
};
const Width kWidths[] = {
    {.character = 1, .width = 0.5f, .kind = 12290},
    {.character = 2, .width = 30.0f, .kind = 12291},
    {.character = 3, .width = 6.0f, .kind = 12294},
    {.character = 4, .width = 19.0f, .kind = 12295},
    {.character = 5, .width = 6.0f, .kind = 12292},
};

float Lift(int kind) {
  switch (kind) {
    case 12290: return 4.0f;
    case 12291: return -3.0f;
    case 12294: return 5.0f;
    case 12295: return 2.5f;
    default: return 0.0f;
  }
}

PlaySetup WidthSetup() {
  PlaySetup setup;
  setup.world.battle.targets.clear();
  for (const Width& w : kWidths) {
    setup.world.battle.targets.push_back(w.character);
    setup.world.characters.kinds[w.character] = w.kind;
  }
  setup.models = [](host::HostCore& h) {
    for (const Width& w : kWidths) h.world().characters.body_widths[w.character] = w.width;
  };
  return setup;
}

TEST(SequentialWidth, ReferencePointRaisedAndSizedByTheBodyWidth) {
  Playthrough run = Play("spell_0007", WidthSetup());
  ExpectCleanEnd(run);
  auto refs = run.Calls("CharacterGetRefPosition");
  ASSERT_EQ(refs.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const Width& t = kWidths[i];
    EXPECT_EQ(refs[i]->Int(0), t.character);
    const float w = std::clamp(t.width, 1.0f, 18.0f);
    const std::vector<float> ref = refs[i]->Floats(1);
    std::vector<float> m = run.FirstStepMatrix(i);
    ASSERT_EQ(m.size(), 16u);
    EXPECT_FLOAT_EQ(m[12], ref.at(0));
    EXPECT_FLOAT_EQ(m[13], ref.at(1) + w * 10.5f / 5.0f + Lift(t.kind)) << t.character;
    EXPECT_FLOAT_EQ(m[14], ref.at(2));
    EXPECT_FLOAT_EQ(m[0], w * (t.kind == 12291 ? 0.0056f : 0.008f)) << t.character;
    // Read once: the particle stays where it started.
    for (const auto& s : run.StepMatrices(i)) EXPECT_EQ(s.at(13), m[13]);
  }
}

TEST(SequentialWidth, ParticleFollowsTheAlternativePosition) {
  PlaySetup setup = WidthSetup();
  // Character 1 moves 30 units along x from call 10 on.
  setup.before_frame = [](int frame) {
    if (frame == 12) host::CurrentHost()->world().characters.positions[1] = host::Place{40.0f, 0.0f, 20.0f};
  };
  Playthrough run = Play("spell_0005", setup);
  ExpectCleanEnd(run);
  ASSERT_EQ(run.Instances().size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const Width& t = kWidths[i];
    std::vector<float> m = run.FirstStepMatrix(i);
    ASSERT_EQ(m.size(), 16u);
    EXPECT_FLOAT_EQ(m[0], std::clamp(t.width, 1.0f, 20.0f) * 0.135f) << t.character;
  }
  // Each step's matrix is the alternative position of that frame, 3.7 lower.
  auto alt = run.Calls("CharacterGetAltPosition");
  std::vector<std::vector<float>> steps = run.StepMatrices(0);
  ASSERT_EQ(steps.size(), 30u);
  std::vector<float> before, after;
  for (const host::Event* e : alt)
    if (e->Int(0) == 1) (e->frame < 12 ? before : after) = e->Floats(1);
  ASSERT_EQ(before.size(), 4u);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_FLOAT_EQ(steps.front().at(12), before[0]);
  EXPECT_FLOAT_EQ(steps.front().at(13), before[1] - 3.7f);
  EXPECT_FLOAT_EQ(steps.back().at(12), after[0]);
  EXPECT_FLOAT_EQ(steps.back().at(13), after[1] - 3.7f);
  EXPECT_NE(before[0], after[0]);
}

}  // namespace
}  // namespace egofam
