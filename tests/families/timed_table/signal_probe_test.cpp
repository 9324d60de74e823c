// The host-signalled form of the timed-table frame, on its test plug-in:
// the table runs while the host holds signal 0, and the end follows the
// host's signal 1 (the flush ends every live row, a row whose start frame
// never came releases nothing); without a schedule the host ends the effect
// once it has gone quiet, or at its frame cap.
#include "tests/families/timed_table/play_fixture.h"
#include "tests/common/play.h"

namespace timed {
namespace {

constexpr const char* kProbe = "timed_signal_probe";

// Loaded in host frame 2; signal 0 is off in frames 10 to 12, so table frame
// t runs in host frame t + 2 up to table frame 7 and in t + 5 from table
// frame 8 on.
host::World ScheduledWorld(int end_frame) {
  host::World w;
  w.signals.schedule[0] = {{1, 1}, {10, 0}, {13, 1}};
  w.signals.schedule[1] = {{end_frame, 1}};
  return w;
}

TEST(SignalProbeTest, RunsWhileSignalledAndEndsOnTheEndSignal) {
  Played p = Play(kProbe, {.world = ScheduledWorld(20)});
  ExpectCleanEnd(p);
  EXPECT_EQ(p.loaded, 2);
  for (int f : p.H().FramesOf("PppInstanceStep")) EXPECT_TRUE(f < 10 || f > 12) << "no step without signal 0: " << f;
  EXPECT_EQ(p.H().FramesOf("PppInstanceStep").size(), 8u + 8u) << "host frames 2 to 9 and 13 to 20";
  // Sounds: the three-frame row at table frames 5 and 7, the flush's.
  EXPECT_EQ(p.H().FramesOf("SoundPlay"), (std::vector<int>{7, 9, 20}));
  EXPECT_EQ(p.H().FramesOf("PppInstanceStart"), (std::vector<int>{2})) << "the program of table frame 40 never starts";
  EXPECT_EQ(p.H().FramesOf("PppInstanceRelease"), (std::vector<int>{20})) << "the flush releases the live program only";
  EXPECT_EQ(p.H().FramesOf("EffectReportFinished"), (std::vector<int>{20, 21, 22}));
  EXPECT_EQ(p.H().FramesOf("WorkAreaFree"), (std::vector<int>{22}));
}

TEST(SignalProbeTest, RowsThatEndedStayEndedAtTheFlush) {
  // The first program (30 steps) ends in host frame 34 and the second starts
  // in 45 (table frame 40); the end signal in 50 flushes the second only.
  Played p = Play(kProbe, {.world = ScheduledWorld(50)});
  ExpectCleanEnd(p);
  EXPECT_EQ(p.H().FramesOf("PppInstanceStart"), (std::vector<int>{2, 45}));
  EXPECT_EQ(p.H().FramesOf("PppInstanceRelease"), (std::vector<int>{34, 50}));
  EXPECT_EQ(p.H().FramesOf("SoundPlay"), (std::vector<int>{7, 9, 50}));
}

TEST(SignalProbeTest, WithoutAScheduleTheHostEndsTheEffectOnceItIsQuiet) {
  // Table frame t in host frame t + 2: the second program runs in frames 42
  // to 71 and is released there; 30 quiet frames later the host ends it.
  Played p = Play(kProbe, {.world = host::World{}});
  ExpectCleanEnd(p);
  EXPECT_EQ(p.H().FramesOf("PppInstanceRelease"), (std::vector<int>{31, 71}));
  EXPECT_EQ(p.result.end_frame, 102);
  EXPECT_EQ(p.H().FramesOf("SoundPlay").back(), 102) << "the flush ends the row that never ends";
}

TEST(SignalProbeTest, WithoutAScheduleAProgramThatNeverEndsMeetsTheCap) {
  host::World w;
  w.particles.lifetimes[{0, 1}] = host::ParticlesWorld::kNever;
  w.signals.end_frames = 100;
  Played p = Play(kProbe, {.world = w});
  ExpectCleanEnd(p);
  EXPECT_EQ(p.result.end_frame, 102) << "100 frames after the first signal test in frame 2";
  EXPECT_EQ(p.H().FramesOf("PppInstanceRelease"), (std::vector<int>{31, 102}));
}

TEST(SignalProbeTest, BothBuildsTraceTheSame) {
  const host::TraceTape so = Play(kProbe, {.world = ScheduledWorld(50)}).Tape();
  Played dll = Play(kProbe, {.world = ScheduledWorld(50), .dll = true});
  ExpectCleanEnd(dll);
  EXPECT_TRUE(fxtest::SameTrace(so, dll.Tape()));
}

}  // namespace
}  // namespace timed
