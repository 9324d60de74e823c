// The guard of the host's calls into plug-in code: the guard probe
// (tests/plugins/guard_probe) faults, runs for ever, breaks the calling
// convention at its returns and its host calls (registers, EFLAGS, segment
// registers, the x87 register stack, its stack pointer), writes past its
// stack, goes against its image's access and hands the host pointers below
// its stack pointer, each in a mode of its own; every such play ends with its own line and status, as shared object
// and as DLL, and the host plays on in the same process afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "host/host.h"
#include "tests/common/play.h"

namespace {

using ::testing::MatchesRegex;

fxtest::Played PlayMode(bool dll, int mode, double bound_seconds = 1,
                        host::CallRecord calls = host::CallRecord::kSummary) {
  fxtest::PlayRequest rq{.plugin = "guard_probe", .dll = dll, .world = fxtest::WorldWithTargets(1)};
  rq.world.battle.caster = mode;
  rq.max_frames = 50;
  rq.extra_frames = 2;
  // By default a bound of processor time that an undamaged call never comes
  // near.
  rq.call_bound_seconds = bound_seconds;
  rq.calls = calls;
  return fxtest::PlayPlugin(rq);
}

class GuardedCall : public ::testing::TestWithParam<bool> {};

TEST_P(GuardedCall, EachBreakEndsItsPlayWithItsLineAndTheNextPlaysOn) {
  const std::string hex = "0x[0-9a-f]{8}", at = "at image offset " + hex;
  const std::string calc = "the overlay table's calc routine \\(word 3\\)";
  const std::string callback = "a callback of the particle routine table \\(entry 0\\)";
  const std::string bound = " did not return within 1 second of processor time; it was ";
  const auto changed = [&](const std::string& reg, const std::string& now, const std::string& was = "0x[0-9a-f]{8}") {
    return calc + " " + at + " returned with " + reg + " changed \\(" + now + ", not " + was + "\\)";
  };
  // A host call in a state the convention rules out.
  const auto called = [&](const std::string& routine, const std::string& what, const std::string& now,
                          const std::string& was) {
    return calc + " called " + routine + " " + at + " with " + what + " changed \\(" + now + ", not " + was + "\\)";
  };
  const std::string selector = "0x[0-9a-f]{4}";
  const std::string ac = "the alignment check flag \\(EFLAGS.AC\\)", tf = "the trap flag \\(EFLAGS.TF\\)";
  const bool emulated = host::RunsUnderEmulator();
  struct Case {
    int mode;
    std::string line;  // what follows "stopped at frame N: ", as a regular expression
    bool nested = false;  // a callback the host calls from within the calc routine breaks
    host::PlayStatus status = host::kPluginFault;
  };
  // A pointer argument the host refuses stops the play at the end of its frame.
  const std::string below = "MatIdentity: argument out at " + hex + " lies in no writable memory for 64 bytes";
  const Case cases[] = {
      {1, calc + " faulted \\(SIGSEGV at address 0x00000010\\) " + at},
      {2, calc + bound + at},
      // Stopped as its loop comes back from the host, or in the loop.
      {3, calc + " did not return within 1 second of processor time; (it was " + at + "|it was at " + hex +
              ", outside the image|the host's code was running)"},
      {4, changed("ebp", "0x00000003")},
      {5, changed("ebx", "0x00000003")},
      {6, changed("esi", "0x00000003")},
      {7, changed("edi", "0x00000003")},
      {8, changed("esp", hex)},
      // Past the top of its stack, and past its foot.
      {9, calc + " faulted \\(SIGSEGV at address " + hex + "\\) " + at},
      {10, calc + " faulted \\(SIGSEGV at address " + hex + "\\) " + at},
      {11, calc + " faulted \\(SIGILL\\) " + at},
      {12, calc + " faulted \\(SIGTRAP\\) " + at},
      {13, calc + " faulted \\(SIGFPE\\) " + at},
      // In the C runtime's memset, which counts as the plug-in's code.
      {14, calc + " faulted \\(SIGSEGV at address 0x000000[0-9a-f]{2}\\) at " + hex + ", outside the image"},
      // Two calls deep: the callback the host calls from within the calc routine.
      {15, callback + " faulted \\(SIGSEGV at address 0x00000020\\) " + at, true},
      {16, callback + bound + at, true},
      // No register the calc routine was entered with points at the host's
      // memory: the first store, through eax, faults.
      {18, calc + " faulted \\(SIGSEGV at address 0x00000000\\) " + at},
      // Nor does memory it was handed lie beside the host's own: a store
      // just below the host's table faults.
      {19, calc + " faulted \\(SIGSEGV at address " + hex + "\\) " + at},
      // Pointer arguments may point at the caller's stack only from its
      // stack pointer at the call up: the host's entries run on the host's
      // own stack, and what lies below is no one's.
      {20, below, false, host::kStoppedOnDamage},
      {21, below, false, host::kStoppedOnDamage},
      {22, below, false, host::kStoppedOnDamage},
      {23, below, false, host::kStoppedOnDamage},
      // And a callback's at its caller's stack only above the caller's call.
      {24, below, true, host::kStoppedOnDamage},
      // The floating-point control state is callee-saved.
      {30, calc + " " + at + " returned with the x87 control word changed \\(0x0c7f, not 0x037f\\)"},
      {31, calc + " " + at + " returned with MXCSR changed \\(0x7f80, not 0x1f80\\)"},
      // Read-only data and code are not written, data is not run.
      {32, calc + " faulted \\(SIGSEGV at address " + hex + "\\) " + at},
      {33, calc + " faulted \\(SIGSEGV at address " + hex + "\\) " + at},
      {34, calc + " faulted \\(SIGSEGV at address " + hex + "\\) " + at},
      // What the host quotes of the plug-in's bytes shows every byte that
      // is not printable ASCII escaped.
      {35, "DebugVPrint not printed: it asks for the conversion %\\\\x1b, which the host does not make", false,
       host::kStoppedOnDamage},
      // No register a host call may leave anything in comes back holding
      // an address of the host's: the store through them faults at 0.
      {36, calc + " faulted \\(SIGSEGV at address 0x00000000\\) " + at},
      {37, calc + " faulted \\(SIGSEGV at address 0x00000000\\) " + at},
      // EFLAGS' DF, AC and TF are clear at a return, the segment registers
      // the process's, the x87 register stack empty (neither full nor in
      // MMX state).
      {38, changed(ac, "1", "0")},
      {39, changed("the direction flag \\(EFLAGS.DF\\)", "1", "0")},
      {40, changed(tf, "1", "0")},
      {41, changed("%ds", "0x0000", selector)},
      {42, changed("%es", "0x0000", selector)},
      {43, changed("%fs", selector, selector)},
      {44, changed("%gs", "0x0000", selector)},
      {45, changed("%gs", selector, selector)},
      {46, changed("the x87 tag word", "0x0000", "0xffff")},
      {47, changed("the x87 tag word", selector, "0xffff")},
      // A host call with AC set faults at the entry's first read, before
      // any of the host's code runs, as an unaligned load of its own does;
      // the emulator checks no alignment, and the routine returns with AC.
      {48, emulated ? changed(ac, "1", "0") : called("ObjectCreate", ac, "1", "0")},
      {50, emulated ? changed(ac, "1", "0") : calc + " faulted \\(SIGBUS at address " + hex + "\\) " + at},
      // TF traps at the entry; a segment register the entry does not load
      // faults in the host's code, which goes on in its own state until
      // the entry returns.
      {52, called("MatIdentity", tf, "1", "0")},
      {53, called("ObjectCreate", "%gs", "0x0000", selector)},
      // A host call with the x87 register stack in use is refused.
      {56, called("VecLength", "the x87 tag word", selector, "0xffff")},
      // The host table is read-only.
      {58, calc + " faulted \\(SIGSEGV at address " + hex + "\\) " + at},
      // A host call with the stack pointer in the plug-in's own data.
      {59, calc + " called MatIdentity " + at + " with its stack pointer at " + hex + ", outside its stack"},
      {61, callback + " " + at + " would nest more than 16 calls into plug-in code through the host", true},
      // Faults whose resume finds TF, AC or %ds wrong in its context, which
      // the host's code gets back as its own.
      {62, calc + " faulted \\(SIGSEGV at address 0x00000010\\) " + at},
      {63, calc + " faulted \\(SIGSEGV at address 0x00000010\\) " + at},
      {49, calc + " faulted \\(SIGSEGV at address " + hex + "\\) " + at},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    {
      const fxtest::Played p = PlayMode(GetParam(), c.mode);
      const host::PlayResult& r = p.result;
      EXPECT_EQ(r.status, c.status) << r.message;
      EXPECT_THAT(r.message, MatchesRegex("stopped at frame 3: " + c.line));
      EXPECT_EQ(r.frames, 3);
      // The calc routine the callback was called from runs no further once
      // the host's routine returns: its next call never comes (the start
      // routine's is the one call).
      if (c.nested) {
        EXPECT_EQ(p.H().CountCalls(host::Routine::EffectGetCasterId), 1);
      }
    }
    // The same process plays the probe again, and a deliverable, to their ends.
    const host::PlayResult again = PlayMode(GetParam(), 0).result;
    EXPECT_EQ(again.status, host::kEnded) << again.message;
  }
  fxtest::PlayRequest rq{.plugin = "spell_0005", .dll = GetParam(), .world = fxtest::WorldWithTargets(2)};
  rq.calls = host::CallRecord::kSummary;
  const host::PlayResult after = fxtest::PlayPlugin(rq).result;
  EXPECT_EQ(after.status, host::kEnded) << after.message;
}

// Modes that go to the edge of what the host allows and play on: a host call
// with 64 bytes, 256 bytes, 1 KiB or 8 KiB of the stack left (the host's
// code runs on its own stack), a callback handed its caller's live frame;
// host calls with DF set (the host clears it), in floating-point modes of
// the plug-in's own (the host computes in its own and gives the plug-in its
// own back: the probe checks both), a float answer that comes back alone on
// the x87 register stack, a store past an actor's record (which reaches
// only memory the host handed over, apart from its heap).
TEST_P(GuardedCall, AHostCallAtTheEdgeOfWhatTheHostAllowsPlaysOn) {
  for (int mode : {25, 26, 27, 28, 29, 51, 54, 55, 57, 60}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const host::PlayResult r = PlayMode(GetParam(), mode).result;
    EXPECT_EQ(r.status, host::kEnded) << r.message;
    EXPECT_EQ(r.end_frame, 5);
  }
}

// A routine that changed the floating-point control state leaves the host
// computing in its own.
TEST_P(GuardedCall, TheHostsFloatingPointControlStateIsRestored) {
  const auto control = [] {
    uint16_t x87;
    uint32_t mxcsr;
    __asm__ volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(x87), "=m"(mxcsr));
    return std::pair<uint32_t, uint32_t>{x87 & 0x1f3fu, mxcsr & 0xffc0u};
  };
  const auto before = control();
  for (int mode : {30, 31}) {
    EXPECT_EQ(PlayMode(GetParam(), mode).result.status, host::kPluginFault);
    EXPECT_EQ(control(), before) << "mode " << mode;
  }
}

// A loop that calls the host without end, its calls kept, under a bound it
// does not reach first, stops as its frame keeps more host calls than a
// frame may: the host does not keep calls until its memory runs out.
TEST_P(GuardedCall, AFrameThatCallsTheHostWithoutEndStopsAtTheMostAFrameMayCall) {
  const fxtest::Played p = PlayMode(GetParam(), 3, 120, host::CallRecord::kEvery);
  EXPECT_EQ(p.result.status, host::kPluginFault) << p.result.message;
  EXPECT_THAT(p.result.message,
              MatchesRegex("stopped at frame 3: the overlay table's calc routine \\(word 3\\) called the host more "
                           "than 1048576 times in one frame, the most a frame may; the last call was at image "
                           "offset 0x[0-9a-f]{8}"));
  // The start routine's call, and the loop's up to the frame's most (the
  // host counts the calls it keeps as it makes room for a chunk more).
  const int calls = p.H().CountCalls(host::Routine::EffectGetCasterId);
  EXPECT_GT(calls, 1 << 20);
  EXPECT_LE(calls, 1 + (1 << 20) + static_cast<int>(host::EventList::kChunk));
}

// A fault whose context holds TF set, played again and again in one
// process: each resume gives the host its own flags, none traps again.
TEST_P(GuardedCall, FiftyFaultsWithTheTrapFlagSetEachStopWithTheirLine) {
  for (int i = 0; i < 50; ++i) {
    const host::PlayResult r = PlayMode(GetParam(), 62).result;
    ASSERT_EQ(r.status, host::kPluginFault) << "play " << i << ": " << r.message;
    ASSERT_THAT(r.message, MatchesRegex("stopped at frame 3: the overlay table's calc routine \\(word 3\\) faulted "
                                        "\\(SIGSEGV at address 0x00000010\\) at image offset 0x[0-9a-f]{8}"));
  }
  EXPECT_EQ(PlayMode(GetParam(), 0).result.status, host::kEnded);
}

TEST_P(GuardedCall, AFaultInTheStartRoutineStopsThePlayAtFrameZero) {
  const host::PlayResult r = PlayMode(GetParam(), 17).result;
  EXPECT_EQ(r.status, host::kPluginFault) << r.message;
  EXPECT_THAT(r.message, MatchesRegex("stopped at frame 0: the overlay table's start routine \\(word 0\\) faulted "
                                      "\\(SIGSEGV at address 0x00000030\\) at image offset 0x[0-9a-f]{8}"));
  EXPECT_EQ(r.frames, 0);
}

TEST_P(GuardedCall, ThePlugInThatBehavesEndsWithEveryCheckPassed) {
  const host::PlayResult r = PlayMode(GetParam(), 0).result;
  EXPECT_EQ(r.status, host::kEnded) << r.message;
  EXPECT_EQ(r.end_frame, 5);
}

INSTANTIATE_TEST_SUITE_P(Builds, GuardedCall, ::testing::Bool(), fxtest::BuildName);

}  // namespace
