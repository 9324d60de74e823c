// The single-program members 0292, 0498, 0527, 0497, 0293 and 0490: one or
// two programs at fixed points or on a bone, and 0497's three point lights.
// The host holds signal 0 from the start and ends each with signal 1; table
// frames count from the frame that ran table frame 0.
#include "tests/families/timed_table/members_fixture.h"

namespace timed {
namespace {

struct Member {
  const char* name;
  int start;      // the table frame of the first program
  int programs;   // started on that frame
  int work_areas; // 0 for the members on static blocks
  Vec4 at;
  float scale;
  int32_t ry;
};
const Member kMembers[] = {
    {"spell_0292", 200, 1, 0, {840.807f, -330.511f, 2760.027f, 1.0f}, 0.261999f, 0},
    {"spell_0498", 60, 2, 1, {1.799998f, -7.79998f, -24.09946f, 1.0f}, 0.091498f, 0},
    {"spell_0293", 5, 1, 0, {393.807f, -300.0f, 3130.027f, 1.0f}, 0.264999f, 0},
    {"spell_0490", 40, 1, 1, {76.98819f, 1.879391f, 289.6596f, 1.0f}, 0.121002f, -19968},
};

class SinglePrograms : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Targets, SinglePrograms, ::testing::ValuesIn(kTargetCounts));

TEST_P(SinglePrograms, StartAtTheirFramesAndPoints) {
  for (const Member& m : kMembers) {
    Played p = Play(m.name, {.world = SignalWorld(GetParam(), 330), .max_frames = 400});
    ExpectCleanEnd(p, m.work_areas);
    const std::vector<Started> started = StartedInstances(p);
    ASSERT_GE(started.size(), static_cast<size_t>(m.programs)) << m.name;
    for (int k = 0; k < m.programs; ++k) {
      EXPECT_EQ(started[k].frame, m.start) << m.name;
      EXPECT_EQ(started[k].program, k) << m.name;
    }
    const PppHostInstance* r = started[0].record;
    EXPECT_EQ(r->position.x, m.at.x) << m.name;
    EXPECT_EQ(r->position.y, m.at.y) << m.name;
    EXPECT_EQ(r->position.z, m.at.z) << m.name;
    EXPECT_EQ(r->position.w, 1.0f) << m.name;
    EXPECT_EQ(r->scale.x, m.scale) << m.name;
    EXPECT_EQ(r->rotation[1], m.ry) << m.name;
    EXPECT_EQ(r->rotation[3], 1) << m.name;
  }
}

// 0292 starts its program again in the step that finishes it (the 30th)
// until the end signal.
TEST(SinglePrograms, Spell0292LoopsUntilTheEndSignal) {
  Played p = Play("spell_0292", {.world = SignalWorld(3, 330), .max_frames = 400});
  ExpectCleanEnd(p, 0);
  std::vector<int> starts;
  for (const Started& s : StartedInstances(p)) starts.push_back(s.frame);
  std::vector<int> want = {200};
  for (int f = 229; f <= 330 - p.loaded; f += 30) want.push_back(f);
  EXPECT_EQ(starts, want);
  EXPECT_EQ(TableFramesOf(p, "PppInstanceRelease").back(), 330 - p.loaded) << "the flush releases the last";
}

// 0527's draw does nothing while the scene is paused: no signal is asked
// and the program is not stepped; it rides on fixed actor 0's bone 43.
TEST(SinglePrograms, Spell0527StepsNothingWhilePausedAndFollowsItsBone) {
  host::World w = SignalWorld(3, 300);
  w.scene.paused = {{80, 89}};
  auto steps = std::make_shared<std::vector<int>>();
  Played p = Play("spell_0527", {.world = w, .models = [steps](host::HostCore& h) {
                                   host::HostCore* host = &h;
                                   h.Observe<host::Routine::PppInstanceStep>(
                                       [host, steps](const host::args::PppInstanceStep&) { steps->push_back(host->frame()); });
                                 }});
  ExpectCleanEnd(p, 1);
  const int first = p.H().FramesOf("EffectSignalTest").front();
  for (const char* routine : {"EffectSignalTest", "PppInstanceStep", "CameraGetViewMatrix"})
    for (int f : p.H().FramesOf(routine)) EXPECT_TRUE(f < 80 || f > 89) << routine << " in paused frame " << f;
  const std::vector<Started> started = StartedInstances(p);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].frame + p.loaded, first + 62);
  EXPECT_EQ(steps->size(), 30u) << "the program's 30 steps, ten frames later";
  EXPECT_EQ(started[0].released, first + 62 + 29 + 10);
  EXPECT_EQ(started[0].record->position.x, -50.0f);
  EXPECT_EQ(started[0].record->position.y, -43.0f);
  EXPECT_EQ(started[0].record->position.z, 40.0f);
  EXPECT_EQ(started[0].record->scale.x, 0.14f);
}

// 0497's lights exist for table frames 185 to 214 and are set again every
// frame (on 185 by the start and the step); the flare starts one frame
// after them.
TEST_P(SinglePrograms, Spell0497LightsAndFlare) {
  Played p = Play("spell_0497", {.world = SignalWorld(GetParam(), 300)});
  ExpectCleanEnd(p, 1);
  EXPECT_EQ(TableFramesOf(p, "LightBegin"), (std::vector<int>{185}));
  EXPECT_EQ(TableFramesOf(p, "LightEnd"), (std::vector<int>{214}));
  std::vector<int> points = {185, 185, 185};
  for (int f = 185; f <= 214; ++f) points.insert(points.end(), {f, f, f});
  EXPECT_EQ(TableFramesOf(p, "LightSetPoint"), points);
  const auto set = p.H().CallsTo("LightSetPoint");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(set[i]->Int("light"), i);
    EXPECT_EQ(set[i]->Int("mode"), i);
    EXPECT_EQ(set[i]->Float("x"), -7.69987f);
    EXPECT_EQ(set[i]->Float("range"), 20.0f);
  }
  EXPECT_EQ(ArgsOf(p.H(), "ModelSetLightMask"), (std::vector<std::string>{"[\"lookup:7\",7]", "[\"lookup:7\",0]"}));
  EXPECT_EQ(ArgsOf(p.H(), "ModelSetLighting"), (std::vector<std::string>{"[\"lookup:7\",1]", "[\"lookup:7\",0]"}));
  EXPECT_EQ(TableFramesOf(p, "ModelSetLighting"), (std::vector<int>{185, 214}));
  const std::vector<Started> started = StartedInstances(p);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].frame, 186);
  EXPECT_EQ(started[0].record->rotation[1], 8192);
  EXPECT_EQ(started[0].record->scale.x, 0.175596f);
}

// Flushed before frame 185, the light row never began: nothing of it ends.
TEST(SinglePrograms, Spell0497FlushedEarlyEndsNoLight) {
  Played p = Play("spell_0497", {.world = SignalWorld(3, 100)});
  ExpectCleanEnd(p, 1);
  for (const char* routine : {"LightBegin", "LightSetPoint", "LightEnd", "ModelSetLighting", "ModelSetLightMask",
                              "PppInstanceStart", "PppInstanceRelease"})
    EXPECT_TRUE(p.H().FramesOf(routine).empty()) << routine;
}

TEST(SinglePrograms, BothBuildsTraceTheSame) {
  for (const char* name : {"spell_0292", "spell_0498", "spell_0527", "spell_0497", "spell_0293", "spell_0490"}) {
    const host::World w = SignalWorld(3, 260);
    const host::TraceTape so = Play(name, {.world = w}).Tape();
    Played dll = Play(name, {.world = w, .dll = true});
    ExpectCleanEnd(dll, std::string(name) == "spell_0292" || std::string(name) == "spell_0293" ? 0 : 1);
    EXPECT_TRUE(fxtest::SameTrace(so, dll.Tape())) << name;
  }
}

}  // namespace
}  // namespace timed
