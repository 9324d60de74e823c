// The signals the host gives a host-signalled effect by itself, without a
// signal schedule: run and end, or the effect's default schedule with the
// end signal beside it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model_fixture.h"

namespace {

using hm::Call;
using namespace hostdef;

// Every world below has the effect ask first at frame 10; it is quiet after
// 3 frames without work and late 20 frames after that first test.
TEST(DefaultSignals, RunEndAndTheDefaultScheduleFrameByFrame) {
  struct Ask {
    int frame;
    bool works;  // the effect calls a host routine other than the frame's head before it asks
    int signal;
    int32_t answer;
  };
  struct Case {
    const char* what;
    int end_signal;
    std::map<int, std::map<int, int32_t>> default_schedule;
    std::vector<Ask> asks;  // in order
  };
  const Case cases[] = {
      {"run and end: the end 3 quiet frames after the last work",
       1,
       {},
       {{10, false, 0, 1},
        {10, false, 1, 0},
        {10, false, 2, 0},  // other signals never hold
        {11, true, 1, 0},
        {14, false, 1, 0},  // quiet in 12, 13 and 14
        {15, false, 1, 1},
        {16, true, 1, 1},  // and it holds once raised
        {16, false, 0, 1}}},
      {"run and end: work in the frame of the first test does not count, so the end waits 20 frames",
       1,
       {},
       {{10, true, 0, 1}, {15, false, 1, 0}, {29, false, 1, 0}, {30, false, 1, 1}, {31, false, 0, 1}}},
      {"a default schedule counted from the first test, which asks for signal 2, and end signal 1",
       1,
       {{0, {{0, 1}, {5, 0}}}, {2, {{3, 1}}}},
       {{10, false, 2, 0},
        {10, false, 0, 1},
        {10, false, 3, 0},  // not in the schedule
        {13, false, 2, 1},  // no phase sequence: the schedule
        {14, false, 0, 1},
        {15, false, 0, 0},
        {15, false, 1, 0},
        {16, true, 1, 0},
        {20, false, 1, 1},
        {21, false, 2, 1}}},
      {"a default schedule with end signal 2, which its schedule does not raise",
       2,
       {{1, {{0, 1}, {4, 0}}}, {2, {{0, 1}}}},
       {{10, false, 1, 1},
        {10, false, 2, 0},
        {10, false, 0, 0},  // run holds only by the schedule
        {12, true, 2, 0},
        {14, false, 1, 0},
        {16, false, 2, 1},
        {17, false, 1, 0}}},
      {"a default schedule with no end signal",
       -1,
       {{1, {{0, 1}}}},
       {{10, false, 1, 1}, {10, false, 0, 0}, {11, true, 1, 1}, {40, false, 1, 1}, {40, false, 2, 0}}},
  };
  for (const Case& c : cases) {
    host::World w;
    w.signals.quiet_frames = 3;
    w.signals.end_frames = 20;
    w.signals.end_signal = c.end_signal;
    w.signals.default_schedule = c.default_schedule;
    host::HostCore h(w);
    for (const Ask& a : c.asks) {
      h.SetFrame(a.frame);
      if (a.works) Call<int32_t>(RandomInt);
      EXPECT_EQ(Call<int32_t>(EffectSignalTest, a.signal), a.answer)
          << c.what << ": signal " << a.signal << " at frame " << a.frame;
    }
    EXPECT_TRUE(h.Findings().empty()) << c.what << ": " << hm::AllFindings(h);
  }
}

}  // namespace
