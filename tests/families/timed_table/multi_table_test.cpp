// The multi-table members 0539, 0496 and 0487: host signals mapped to two or
// three tables. Table frames count from the frame that ran table frame 0 of
// the table named (signals 0 and 1 both from host frame 1 unless given).
#include <cmath>

#include "tests/families/timed_table/members_fixture.h"

namespace timed {
namespace {

// Signals 0 and 1 (the two tables) from `b_from` on, the end (signal 2) at `end`.
host::World TwoTableWorld(int targets, int end, int b_from = 1) {
  host::World w = WorldWithTargets(targets);
  w.signals.schedule[0] = {{1, 1}};
  w.signals.schedule[1] = {{b_from, 1}};
  w.signals.schedule[2] = {{end, 1}};
  return w;
}

class MultiTable : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Targets, MultiTable, ::testing::ValuesIn(kTargetCounts));

// With programs that outlive it, beacon 0 ends on table B's frame 31, the
// manager switches to the second package on 32 and plays its first program;
// beacon 1 starts on table A's frame 200 and runs until it finishes.
TEST_P(MultiTable, Spell0539BeaconsAndTheSwitch) {
  host::World w = TwoTableWorld(GetParam(), 400);
  w.particles.lifetime = 100;
  Played p = Play("spell_0539", {.world = w, .max_frames = 500});
  ExpectCleanEnd(p);
  const std::vector<Started> started = StartedInstances(p);
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0].frame, 0);
  EXPECT_EQ(started[0].released - p.loaded, 31);
  EXPECT_EQ(started[1].frame, 32);
  EXPECT_EQ(started[2].frame, 200);
  EXPECT_EQ(started[2].released - p.loaded, 299) << "its 100 steps";
  EXPECT_EQ(started[0].record->rotation[1], 33792);
  EXPECT_EQ(started[2].record->position.x, 977.0f);
  EXPECT_EQ(started[1].record->position.x, 1153.0f);
  EXPECT_EQ(started[1].record->scale.x, 0.1f);
  // The second package: prepared, loaded and flushed on 32; its set bound
  // and the same manager initialised again on the same buffer.
  const auto prepared = p.H().CallsTo("ResourcePackagePrepare");
  ASSERT_EQ(prepared.size(), 2u);
  EXPECT_EQ(prepared[1]->frame - p.loaded, 32);
  EXPECT_NE(prepared[1]->Words()[0], prepared[0]->Words()[0]);
  EXPECT_EQ(ArgsOf(p.H(), "EffectSetOption"), (std::vector<std::string>{"[0]", "[1]"}));
  EXPECT_EQ(TableFramesOf(p, "ResourceGroupFlush"), (std::vector<int>{32}));
  const auto inits = p.H().CallsTo("PppManagerInit");
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_EQ(inits[1]->Words()[0], inits[0]->Words()[0]);
  EXPECT_EQ(inits[1]->Words()[2], inits[0]->Words()[2]);
  EXPECT_NE(inits[1]->Words()[1], inits[0]->Words()[1]);
  const auto binds = p.H().CallsTo("ProgramSetBind");
  ASSERT_EQ(binds.size(), 2u);
  EXPECT_NE(binds[1]->Words()[1], binds[0]->Words()[1]) << "the second package's own table";
  // The switch's program and beacon 1 belong to the second set.
  const auto& instances = p.H().Get<host::Particles>().Instances();
  EXPECT_EQ(instances[1].program, instances[2].program);
  EXPECT_NE(instances[0].program, instances[1].program);
}

// Without a schedule the host steps both tables and ends with signal 2.
TEST(MultiTable, TheDefaultSchedulesEndWithSignal2) {
  for (const char* name : {"spell_0539", "spell_0487"}) {
    Played p = Play(name, {.world = WorldWithTargets(3), .max_frames = 1500});
    ExpectCleanEnd(p);
    EXPECT_GE(StartedInstances(p).size(), 2u) << name;
    EXPECT_FALSE(p.H().FramesOf("PppInstanceStep").empty()) << name;
  }
}

// 0496: 23 sparks from 30 to 73 in the listed order, one random scale each;
// the ring from 90 to 97 with the core first on 95; pillars and caps.
TEST_P(MultiTable, Spell0496SparksRingPillarsAndCaps) {
  host::World w = SignalWorld(GetParam(), 300);
  w.particles.lifetime = 300;
  Played p = Play("spell_0496", {.world = w, .max_frames = 400});
  ExpectCleanEnd(p);
  const std::vector<Started> started = StartedInstances(p);
  ASSERT_EQ(started.size(), 23u + 9u + 7u);
  const int spark_frames[23] = {30, 32, 37, 39, 50, 52, 53, 54, 55, 57, 58, 60,
                                62, 63, 64, 65, 67, 68, 69, 70, 71, 72, 73};
  const int spark_of[23] = {0, 5, 10, 15, 1, 6, 11, 16, 2, 7, 12, 17, 20, 3, 13, 18, 21, 8, 4, 9, 14, 19, 22};
  const float spark_x[23] = {-222, -195, -174, -192, -217, -207, -194, -211, -171, -183, -195, -176,
                             -178, -195, -204, -213, -209, -185, -207, -179, -202, -205, -211};
  std::vector<float> scales;
  for (int i = 0; i < 23; ++i) {
    EXPECT_EQ(started[i].frame, spark_frames[i]) << i;
    EXPECT_EQ(started[i].program, 4) << i;
    EXPECT_EQ(started[i].record->position.x, spark_x[spark_of[i]]) << i;
    const float s = started[i].record->scale.x;
    EXPECT_GE(s, 0.125f) << i;
    EXPECT_LE(s, 0.25f) << i;
    scales.push_back(s);
  }
  EXPECT_EQ(p.H().CallsTo("RandomInt").size(), 23u) << "one random value per spark";
  EXPECT_NE(scales[0], scales[1]);
  // Table B: ring 0 to 7 on 90 to 97; on 95 the core (program 2) before ring 5.
  std::vector<std::pair<int, int>> b;
  for (int i = 23; i < 32; ++i) b.push_back({started[i].frame, started[i].program});
  EXPECT_EQ(b, (std::vector<std::pair<int, int>>{{90, 3}, {91, 3}, {92, 3}, {93, 3}, {94, 3}, {95, 2}, {95, 3},
                                                 {96, 3}, {97, 3}}));
  EXPECT_EQ(started[28].record->scale.x, 0.2718004f);
  EXPECT_EQ(started[23].record->position.x, -195.8557f);
  // Table C in start order: pillar 1 (100), pillar 0 (110), 2, 3, 4, caps.
  std::vector<std::pair<int, int>> c;
  for (int i = 32; i < 39; ++i) c.push_back({started[i].frame, started[i].program});
  EXPECT_EQ(c, (std::vector<std::pair<int, int>>{{100, 6}, {110, 5}, {120, 6}, {135, 6}, {176, 6}, {180, 0}, {210, 1}}));
  EXPECT_EQ(started[36].record->scale.x, 0.13125f);
  EXPECT_EQ(started[33].record->scale.x, 0.21875f);
  EXPECT_EQ(started[38].record->scale.x, 0.209501f);
  EXPECT_EQ(started[37].record->position.x, -204.0f);
}

// 0487: the slide from table B's frame 19 (signal 1 from host frame 11),
// 5n + 0.2 n (n - 1) along its direction after n frames, scaled by
// (0.7 + 0.052 n) / 32 and started again as it finishes; the mark on table
// A's frame 46.
TEST_P(MultiTable, Spell0487SlideAndMark) {
  struct Step {
    int frame;
    float x, y, z, scale;
  };
  auto steps = std::make_shared<std::vector<Step>>();
  Played p = Play("spell_0487", {.world = TwoTableWorld(GetParam(), 200, 11), .models = [steps](host::HostCore& h) {
                                   host::HostCore* host = &h;
                                   h.Observe<host::Routine::PppInstanceStep>(
                                       [host, steps](const host::args::PppInstanceStep& a) {
                                         const auto* r = fxtest::Ptr<const PppHostInstance>(a.instance);
                                         steps->push_back({host->frame(), r->position.x, r->position.y,
                                                           r->position.z, r->scale.x});
                                       });
                                 }});
  ExpectCleanEnd(p);
  const std::vector<Started> started = StartedInstances(p);
  ASSERT_GE(started.size(), 3u);
  const int b0 = 11;  // table B's frame 0
  EXPECT_EQ(started[0].frame + p.loaded, b0 + 19);
  EXPECT_EQ(started[0].program, 0);
  EXPECT_EQ(started[0].record->rotation[1], 32768);
  const Started* mark = nullptr;
  for (const Started& s : started)
    if (s.program == 1) mark = &s;
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->frame, 46);
  EXPECT_EQ(mark->record->rotation[0], -1024);
  for (const Started& s : started) {
    if (s.program == 0 && s.frame + p.loaded > b0 + 19) {
      EXPECT_EQ(s.record, started[0].record) << "started again";
    }
  }
  const double dx = -1.346725 / std::hypot(1.346725, 10.10156), dz = 10.10156 / std::hypot(1.346725, 10.10156);
  int n = 0;
  for (const Step& s : *steps) {
    if (s.x == -182.4925f) continue;  // the mark
    ++n;
    const double d = 5.0 * n + 0.2 * n * (n - 1);
    EXPECT_NEAR(s.x, -206.4398 + dx * d, 1e-3 + 1e-4 * d) << n;
    EXPECT_NEAR(s.z, -87.74915 + dz * d, 1e-3 + 1e-4 * d) << n;
    EXPECT_EQ(s.y, -3.0f);
    EXPECT_NEAR(s.scale, (0.7 + 0.052 * n) * 0.03125, 1e-5) << n;
  }
  EXPECT_EQ(n, 200 - (b0 + 19) + 1);
}

TEST(MultiTable, BothBuildsTraceTheSame) {
  const std::pair<const char*, host::World> plays[] = {{"spell_0539", TwoTableWorld(3, 260)},
                                                       {"spell_0496", SignalWorld(3, 260)},
                                                       {"spell_0487", TwoTableWorld(3, 260, 11)}};
  for (const auto& [name, world] : plays) {
    const host::TraceTape so = Play(name, {.world = world}).Tape();
    Played dll = Play(name, {.world = world, .dll = true});
    ExpectCleanEnd(dll);
    EXPECT_TRUE(fxtest::SameTrace(so, dll.Tape())) << name;
  }
}

}  // namespace
}  // namespace timed
