// Playthroughs of the two test plug-ins, as shared object and as DLL: the
// frames of their events, and the same trace from both builds.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host.h"
#include "tests/common/play.h"

namespace fxtest {
namespace {

// Plays a plug-in in a fresh host; `check` reads the host before it goes.
template <class Check>
Played PlayOnce(const char* name, bool dll, host::World world, Check check) {
  Played p = PlayPlugin({.plugin = name, .dll = dll, .world = std::move(world), .max_frames = 300});
  if (p.host != nullptr) check(p.H(), p.result);
  return p;
}

class ProbePlayTest : public ::testing::TestWithParam<bool> {};

// The task's turns: chain-start wait installed in frame 1 and over in frame
// 2 (first sound), the 12-frame wait from frame 3 (second sound in frame 15),
// the finish in frame 16 and the end step in frame 17, when the host decides
// the effect is over and calls the end word.
TEST_P(ProbePlayTest, StepChainEffect) {
  PlayOnce("step_chain_probe", GetParam(), host::World{}, [](host::HostCore& h, const host::PlayResult& r) {
    EXPECT_EQ(r.status, host::kEnded) << r.message;
    EXPECT_EQ(r.end_frame, 17);
    const host::Tasks& st = h.Get<host::Tasks>();
    ASSERT_EQ(st.tasks.size(), 1u);
    std::vector<int> turns;
    for (const host::TaskStepCall& s : st.StepsOf(0)) turns.push_back(s.frame);
    EXPECT_EQ(turns, (std::vector<int>{1, 2, 3, 15, 16, 17}));
    ASSERT_EQ(st.sounds.size(), 2u);
    EXPECT_EQ(st.sounds[0].frame, 2);
    EXPECT_EQ(st.sounds[0].index, 0);
    EXPECT_EQ(st.sounds[1].frame, 15);
    EXPECT_EQ(st.sounds[1].index, 1);
    EXPECT_EQ(st.finish_frame, 16);
    EXPECT_EQ(st.over_frame, 17);
    EXPECT_EQ(st.bound, 1);
    EXPECT_TRUE(st.handed_back);
    EXPECT_EQ(h.FramesOf("HostTaskContextEnd"), (std::vector<int>{17}));
    EXPECT_EQ(h.FramesOf("HostTaskWaitFrames"), (std::vector<int>{3}));
    EXPECT_EQ(h.FramesOf("HostTaskPushWait"), (std::vector<int>{1, 16}));
    EXPECT_EQ(h.CountCalls("HostTaskContextCalc"), 17);
    EXPECT_EQ(h.CountCalls("HostTaskContextDraw"), 17);
    EXPECT_EQ(h.CountCalls("EffectReportFinished"), 0) << "the host decides the end";
  });
}

// Loaded in frame 2, so table frame t runs in host frame t + 2 until the
// pause of frames 10 to 12, which holds table frame 8; the program (20
// steps) starts in frame 5 and is stepped on every call, paused or not.
host::World FrameDrivenWorld() {
  host::World w;
  w.scene.paused = {{10, 12}};
  w.particles.lifetime = 20;
  return w;
}

TEST_P(ProbePlayTest, FrameDrivenEffect) {
  PlayOnce("frame_driven_probe", GetParam(), FrameDrivenWorld(), [](host::HostCore& h, const host::PlayResult& r) {
    EXPECT_EQ(r.status, host::kEnded) << r.message;
    EXPECT_EQ(r.end_frame, 24);
    EXPECT_EQ(h.FramesOf("EffectLoadRequest"), (std::vector<int>{2}));
    EXPECT_EQ(h.FramesOf("SoundPlay"), (std::vector<int>{2, 16})) << "the first row, and the end of the third";
    EXPECT_EQ(h.FramesOf("SoundPlayAt"), (std::vector<int>{6})) << "table frame 5";
    EXPECT_EQ(h.FramesOf("PppInstanceStart"), (std::vector<int>{5}));
    EXPECT_EQ(h.FramesOf("PppInstanceRelease"), (std::vector<int>{24}));
    EXPECT_EQ(h.CountCalls("PppInstanceStep"), 20);
    EXPECT_EQ(h.FramesOf("EffectReportFinished"), (std::vector<int>{24}));
    const auto draws = h.CallsTo("ResourceGroupBusy");
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0]->Words()[0], 0x2000u);
    EXPECT_EQ(r.work_areas, 1);
    EXPECT_EQ(r.work_areas_freed, 1);
    EXPECT_EQ(h.data().host_pause, 0);
  });
}

INSTANTIATE_TEST_SUITE_P(Builds, ProbePlayTest, ::testing::Values(false, true), BuildName);

TEST(ProbeTraceTest, BothBuildsTraceTheSame) {
  auto ignore = [](host::HostCore&, const host::PlayResult&) {};
  struct Case {
    const char* name;
    host::World world;
  };
  for (const Case& c : {Case{.name = "step_chain_probe", .world = host::World{}},
                        Case{.name = "frame_driven_probe", .world = FrameDrivenWorld()}}) {
    Played so = PlayOnce(c.name, false, c.world, ignore);
    EXPECT_EQ(so.result.status, host::kEnded) << c.name << ": " << so.result.message;
    const host::TraceTape so_trace = so.CloseWithTape();
    const Played dll = PlayOnce(c.name, true, c.world, ignore);
    EXPECT_TRUE(fxtest::SameTrace(so_trace, dll.Tape())) << c.name;
  }
}

}  // namespace
}  // namespace fxtest
