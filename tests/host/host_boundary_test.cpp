// The boundary between the host's code and plug-in code as the host keeps
// it: a routine word that is one of the host's own entries is called as the
// host's code; a call whose caller pushed fewer words than its routine takes
// reads 0 for each it lacks; a model's exception ends the program and never
// unwinds through plug-in frames; a fault of the host's own code passed on
// to the handler before the guard leaves the guard installed (or ends the
// program by its signal, as it would have); and the guard's handlers run on
// a stack between pages nothing may touch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "host/host.h"
#include "tests/common/play.h"

// A plug-in routine that goes on to a host entry with no words of its own
// (the entry at g_entry_to_jump_to), as a forwarder's jump does.
extern "C" {
uint32_t g_entry_to_jump_to = 0;
int fx_test_jump_to_entry();
}
__asm__(".text\n\t.p2align 4\n\t.globl fx_test_jump_to_entry\nfx_test_jump_to_entry:\n\tjmp *g_entry_to_jump_to\n");

namespace host_boundary_test {

using ::testing::HasSubstr;

host::PlayResult PlayProbe(int mode) {
  fxtest::PlayRequest rq{.plugin = "guard_probe", .world = fxtest::WorldWithTargets(1)};
  rq.world.battle.caster = mode;
  rq.max_frames = 50;
  rq.extra_frames = 2;
  rq.calls = host::CallRecord::kSummary;
  return fxtest::PlayPlugin(rq).result;
}

// The top of the x87 register stack (bits 11 to 13 of its status word),
// which a float left on it moves.
int X87Top() {
  uint16_t status;
  __asm__ volatile("fnstsw %0" : "=m"(status));
  return (status >> 11) & 7;
}

TEST(HostEntries, ARoutineWordThatIsAHostEntryIsCalledAsTheHostsOwnCode) {
  host::HostCore h;
  bool guarded = true;
  h.Override<host::Routine::CharacterGetFacing>([&](const host::args::CharacterGetFacing& a) {
    guarded = host::InGuardedCall();
    return 0.5f * static_cast<float>(a.character);
  });
  const int top = X87Top();
  for (int i = 0; i < 12; ++i)  // more floats than the x87 stack holds
    EXPECT_TRUE(host::CallPlugin({"a callback"}, h.EntryOf(host::Routine::CharacterGetFacing), i));
  EXPECT_EQ(X87Top(), top);
  EXPECT_FALSE(guarded);  // no plug-in code ran
  EXPECT_EQ(h.CountCalls(host::Routine::CharacterGetFacing), 12);
  EXPECT_EQ(h.CallsTo(host::Routine::CharacterGetFacing).back()->Int("character"), 11);
  // A routine's answer comes back as a plug-in routine's would; a word it
  // takes that the call does not hand it is 0.
  h.Override<host::Routine::EffectGetCasterId>([](const host::args::EffectGetCasterId& a) { return a.handle + 1; });
  EXPECT_EQ(host::CallPlugin<int>({"a callback"}, h.EntryOf(host::Routine::EffectGetCasterId), 41), 42);
  EXPECT_EQ(host::CallPlugin<int>({"a callback"}, h.EntryOf(host::Routine::EffectGetCasterId)), 1);
}

TEST(HostEntries, ACallerThatPushedFewerWordsThanItsRoutineTakesHandsZerosForTheRest) {
  host::HostCore h;
  int32_t seen[4] = {-1, -1, -1, -1};
  h.Override<host::Routine::Draw2DSetColor>([&](const host::args::Draw2DSetColor& a) {
    seen[0] = a.r, seen[1] = a.g, seen[2] = a.b, seen[3] = a.a;
  });
  // The routine runs at the top of its stack, where its caller pushed no
  // word: the entry's four words lie past the top.
  g_entry_to_jump_to = static_cast<uint32_t>(h.EntryOf(host::Routine::Draw2DSetColor));
  EXPECT_TRUE(host::CallPlugin({"the routine"}, &fx_test_jump_to_entry));
  EXPECT_THAT(seen, ::testing::ElementsAre(0, 0, 0, 0));
  ASSERT_EQ(h.CountCalls(host::Routine::Draw2DSetColor), 1);
  EXPECT_EQ(h.CallsTo(host::Routine::Draw2DSetColor)[0]->Words(), (std::vector<uint32_t>{0, 0, 0, 0}));
}

HostTable* g_table = nullptr;

// Plug-in code that would take any exception of the host's calls it makes.
int CatchingRoutine() {
  try {
    using Fn = int (*)(int);
    return reinterpret_cast<Fn>(static_cast<uintptr_t>(g_table->words[hostdef::EffectGetCasterId / 4]))(0);
  } catch (...) {
    return -1;
  }
}

TEST(HostEntriesDeathTest, AModelsExceptionEndsTheProgramAndNoPlugInFrameSeesIt) {
  EXPECT_DEATH(
      {
        host::HostCore h;
        g_table = h.Table();
        h.Override<host::Routine::EffectGetCasterId>(
            [](const host::args::EffectGetCasterId&) -> int { throw std::runtime_error("a model's own fault"); });
        (void)host::CallPlugin<int>({"the routine"}, &CatchingRoutine);
      },
      "a model's own fault");
}

int g_passed_on = 0;
void CountPassedOn(int) { ++g_passed_on; }

// The guard takes SIGTRAP among the faults of plug-in code; a trap of the
// host's own code goes to the handler before it, as often as it comes.
TEST(Guard, AHostFaultPassedOnToTheHandlerBeforeLeavesTheGuardInstalled) {
  struct sigaction counting {}, before {};
  counting.sa_handler = CountPassedOn;
  sigemptyset(&counting.sa_mask);
  ASSERT_EQ(sigaction(SIGTRAP, &counting, &before), 0);
  ASSERT_EQ(before.sa_handler, SIG_DFL) << "the guard was installed before this test: it takes a program of its own";
  EXPECT_EQ(PlayProbe(0).status, host::kEnded);  // the guard installs itself, the counting handler before it
  raise(SIGTRAP);
  EXPECT_EQ(g_passed_on, 1);
  const host::PlayResult r = PlayProbe(12);  // a trap in the calc routine
  EXPECT_EQ(r.status, host::kPluginFault) << r.message;
  EXPECT_THAT(r.message, HasSubstr("faulted (SIGTRAP)"));
  raise(SIGTRAP);
  EXPECT_EQ(g_passed_on, 2);
  EXPECT_EQ(PlayProbe(0).status, host::kEnded);
}

TEST(GuardDeathTest, AHostFaultWithNoHandlerBeforeTheGuardEndsTheProgramByItsSignal) {
  EXPECT_EXIT(
      {
        rlimit no_core{};
        setrlimit(RLIMIT_CORE, &no_core);
        PlayProbe(0);
        raise(SIGTRAP);
      },
      ::testing::KilledBySignal(SIGTRAP), "");
}

// Whether the byte at p may be read, or written: the kernel's (or the
// emulator's) own check of a system call's buffer, which answers EFAULT
// where it may not, rather than a fault.
bool May(uintptr_t p, bool write) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  char byte = 0;
  const bool may = write ? ::write(fds[1], &byte, 1) == 1 && read(fds[0], reinterpret_cast<void*>(p), 1) == 1
                         : ::write(fds[1], reinterpret_cast<const void*>(p), 1) == 1;
  close(fds[0]);
  close(fds[1]);
  return may;
}

TEST(Guard, ItsHandlersRunOnAStackBetweenPagesNothingMayTouch) {
  EXPECT_EQ(PlayProbe(0).status, host::kEnded);
  stack_t s{};
  ASSERT_EQ(sigaltstack(nullptr, &s), 0);
  if (s.ss_size != (256u << 10)) GTEST_SKIP() << "the signal stack is not the guard's (a sanitizer made its own)";
  const uintptr_t low = reinterpret_cast<uintptr_t>(s.ss_sp), high = low + s.ss_size;
  for (const uintptr_t p : {low, high - 1}) {
    EXPECT_TRUE(May(p, false)) << std::hex << p;
    EXPECT_TRUE(May(p, true)) << std::hex << p;
  }
  EXPECT_FALSE(May(low - 1, false));
  EXPECT_FALSE(May(high, false));
}

}  // namespace host_boundary_test
