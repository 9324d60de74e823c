// The self-ending target effects 0429 and 0530: each row on its frame, the
// hit on the first target only, the end once the table has emptied.
#include "tests/families/timed_table/play_fixture.h"

#include "host/host.h"

namespace timed {
namespace {

// The first word expected of 0429's BattleHit call. The test casts it to uint32_t because the
// trace keeps its words unsigned.
constexpr int32_t kHandle = 0x1000;

// Formats v with the host's own FloatJson, so the expected number is looked for as host::FloatJson
// writes it. The search covers the whole argument list and does not tell which argument matched.
bool Contains(const std::string& s, float v) { return s.find(host::FloatJson(v)) != std::string::npos; }

// --- 0429 ---

TEST(Spell0429Test, OneImpactAndTheHitOnTableFrameZero) {
  // The expectations are the same for each count, so neither the hits nor the programs may grow
  // with the number of targets.
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    Played p = Play("spell_0429", {.world = WorldWithTargets(n)});
    ExpectCleanEnd(p);
    const int l = p.loaded;
    // Comparing the whole map also rejects a second hit on target 1 and a hit on another target.
    EXPECT_EQ(HitFrames(p.H()), (std::map<int, std::vector<int>>{{1, {l}}})) << "the first target, once";
    EXPECT_EQ(p.H().CallsTo("BattleHit")[0]->Words()[0], static_cast<uint32_t>(kHandle));
    ASSERT_EQ(p.H().Get<host::Particles>().Instances().size(), 1u);
    EXPECT_EQ(p.H().Get<host::Particles>().Instances()[0].program_index, 3);
    EXPECT_EQ(p.H().FramesOf("PppInstanceStart"), (std::vector<int>{l}));
    EXPECT_EQ(p.H().FramesOf("SoundPlayAt"), (std::vector<int>{l}));
    // A 30-step program: its last step in table frame 29 empties the table.
    EXPECT_EQ(p.H().FramesOf("PppInstanceRelease"), (std::vector<int>{l + 29}));
    EXPECT_EQ(p.result.end_frame, l + 29);
  }
}

TEST(Spell0429Test, ImpactLiftedWhenThePointLiesNearTheBase) {
  struct Case {
    float point_y, impact_y;
  };
  // The target stands at y 0; the difference is truncated before the test.
  const Case cases[] = {{16.0f, 16.0f}, {5.0f, -8.996623f}, {-8.9f, -8.996623f}, {9.5f, 9.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point_y);
    // Replaces the host's answer for the point, so that the case alone sets its height. The
    // lambdas hold c by reference, which is sound because cases outlives the play.
    Played p = Play("spell_0429", {.world = WorldWithTargets(1), .models = [&c](host::HostCore& h) {
                                     h.Override<host::Routine::ActorGetPointPosition>(
                                         [&c](const host::args::ActorGetPointPosition& a) {
                                           a.out.Store({10.0f, c.point_y, 20.0f, 1.0f});
                                         });
                                   }});
    ExpectCleanEnd(p);
    // The impact height is read from the arguments of the sound, which is played at a position.
    const auto sounds = ArgsOf(p.H(), "SoundPlayAt");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_TRUE(Contains(sounds[0], c.impact_y)) << sounds[0];
  }
}

// --- 0530 ---

host::World World0530(int targets, int32_t action, int32_t hit_word) {
  // Slot 0 of the actions belongs to the caster, word 1 of the hit flags to the first target. In
  // these tests 4 is the host's mark and 0 its absence.
  host::World w = WorldWithTargets(targets);
  w.characters.actions[0] = action;
  w.battle.hit_flag_words[1] = hit_word;
  return w;
}

// The fourth word of each DrawColorSet, in call order, made signed so that an alpha below zero
// would show as negative.
std::vector<int32_t> DrawAlphas(host::HostCore& h) {
  std::vector<int32_t> out;
  for (const host::Event* e : h.CallsTo("DrawColorSet")) out.push_back(static_cast<int32_t>(e->Words()[3]));
  return out;
}

TEST(Spell0530Test, RowsOnTheirFramesWithTheHostsMark) {
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    Played p = Play("spell_0530", {.world = World0530(n, 177, 4)});
    ExpectCleanEnd(p);
    const int l = p.loaded;
    EXPECT_EQ(HitFrames(p.H()), (std::map<int, std::vector<int>>{{1, {l + 52}}}));
    EXPECT_EQ(ArgsOf(p.H(), "CharacterStartMotion"), (std::vector<std::string>{"[0,178]"}));
    EXPECT_EQ(p.H().FramesOf("CharacterStartMotion"), (std::vector<int>{l}));
    EXPECT_EQ(p.H().FramesOf("CharacterSetState"), (std::vector<int>{l + 30})) << "once the motion is done";
    std::vector<int> programs;
    for (const host::PppInstanceInfo& in : p.H().Get<host::Particles>().Instances())
      programs.push_back(in.program_index);
    EXPECT_EQ(programs, (std::vector<int>{1, 0})) << "aura, then impact";
    EXPECT_EQ(p.H().FramesOf("PppInstanceStart"), (std::vector<int>{l + 22, l + 52}));
    EXPECT_EQ(p.H().FramesOf("SoundPlayAt"), (std::vector<int>{l + 22, l + 52}));
    // The alpha falls by 13 a call, from 115 to 11 in nine calls; the tenth would be -2 and is
    // held at 0.
    EXPECT_EQ(DrawAlphas(p.H()), (std::vector<int32_t>{115, 102, 89, 76, 63, 50, 37, 24, 11, 0}));
    EXPECT_EQ(p.H().FramesOf("DrawColorSet").front(), l + 37);
    EXPECT_EQ(p.result.end_frame, l + 52 + 29) << "the impact program is the last row";
  }
}

TEST(Spell0530Test, WithoutTheMarkTheImpactEndsAtOnceAndTheHitStillLands) {
  Played p = Play("spell_0530", {.world = World0530(3, 177, 0)});
  ExpectCleanEnd(p);
  const int l = p.loaded;
  EXPECT_EQ(HitFrames(p.H()), (std::map<int, std::vector<int>>{{1, {l + 52}}}));
  EXPECT_EQ(p.H().FramesOf("SoundPlayAt"), (std::vector<int>{l + 22})) << "no impact sound";
  // Start 1 is the impact, since the aura starts first. Its first word picks its own release out
  // of the aura's, and that release falls in the frame of the start.
  EXPECT_EQ(FramesWithWord(p.H(), "PppInstanceRelease", 0,
                           p.H().CallsTo("PppInstanceStart")[1]->Words()[0]),
            (std::vector<int>{l + 52}));
}

TEST(Spell0530Test, APausedSceneHoldsTheTableFrame) {
  // Loaded in host frame 2, the scene paused for five frames from table
  // frame 30: the rows after it come five host frames later; the aura's
  // program is stepped all along.
  constexpr int l = 2;
  host::World w = World0530(1, 177, 4);
  // Both ends are included: host frames 32 to 36. Table frame 52 therefore runs in host frame 2 +
  // 52 + 5 = 59.
  w.scene.paused = {{l + 30, l + 34}};
  Played p = Play("spell_0530", {.world = w});
  ExpectCleanEnd(p);
  // The pause was placed before the play on the assumption that loading takes place in frame 2, so
  // the later frames mean nothing if this fails.
  ASSERT_EQ(p.loaded, l);
  EXPECT_EQ(p.H().FramesOf("PppInstanceStart"), (std::vector<int>{l + 22, l + 52 + 5}));
  EXPECT_EQ(HitFrames(p.H()), (std::map<int, std::vector<int>>{{1, {l + 52 + 5}}}));
  EXPECT_EQ(p.H().FramesOf("DrawColorSet").front(), l + 37 + 5);
  int paused_steps = 0;
  // Adds 1 for each step inside the pause. Only the aura is live then, as the impact starts in
  // frame 59, so five means one step per paused frame.
  for (int f : p.H().FramesOf("PppInstanceStep")) paused_steps += f >= l + 30 && f <= l + 34;
  EXPECT_EQ(paused_steps, 5) << "per-frame routines still run in the pause";
  EXPECT_EQ(p.result.end_frame, l + 52 + 29 + 5);
}

TEST(Spell0530Test, ThePoseIsKeptFromOnePlayToTheNext) {
  // Action 185 chooses the second pose; a later play whose caster has
  // another action keeps it (and starts no motion), 177 sets the first.
  auto plugin = fxtest::OpenPlugin("spell_0530", false);
  ASSERT_NE(plugin, nullptr);
  struct Case {
    int32_t action;
    // Tells the poses apart: -38.59977 belongs to the second, -29 to the first.
    float offset_z;
    size_t motions;
  };
  // The order matters, as each row inherits the pose left by the one before. Action 186 follows
  // 177 and shows the first pose, but unlike action 0 it starts a motion.
  const Case cases[] = {
      {.action = 185, .offset_z = -38.59977f, .motions = 1},
      {.action = 0, .offset_z = -38.59977f, .motions = 0},
      {.action = 177, .offset_z = -29.0f, .motions = 1},
      {.action = 186, .offset_z = -29.0f, .motions = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // PlayOn reuses the opened plug-in, whose statics hold the pose; opening it anew for each case
    // would not test what carries over.
    Played p = PlayOn(*plugin, {.world = World0530(1, c.action, 4)});
    HandBackPackage(p);
    ExpectCleanEnd(p);
    const auto transforms = ArgsOf(p.H(), "VecTransform");
    ASSERT_FALSE(transforms.empty());
    EXPECT_TRUE(Contains(transforms[0], c.offset_z)) << transforms[0];
    EXPECT_EQ(p.H().CallsTo("CharacterStartMotion").size(), c.motions);
  }
}

}  // namespace
}  // namespace timed
