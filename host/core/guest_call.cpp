#include "host/core/guest_call.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cpuid.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/core/guest_switch.h"
#include "host/core/host_core.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace host {
namespace guest_detail {

// What fx_guest_enter, fx_guest_resume and the host's entries read and
// write (guest_switch.S; its offsets are guest_switch.h's).
struct Frame {
  uint32_t host_esp;
  uint32_t ebx, esi, edi, ebp;  // the host's, restored as the call returns
  uint32_t routine;
  const uint32_t* words;
  uint32_t count;
  uint32_t stack_top;
  uint32_t call_esp;  // the stack pointer at the call, which the routine must return with
  uint32_t ret_eax, ret_edx;
  uint32_t ret_ebx, ret_esi, ret_edi, ret_ebp, ret_esp;
  uint16_t fpu_control, unused;
  uint32_t mxcsr;
  Frame* outer;           // the guarded call further out, or null
  uint32_t host_entries;  // the host's entries running as the call began
  uint32_t stack_begin;
  uint32_t live;  // the stack pointer at the routine's latest call of a host entry (stack_top: none yet)
  uint32_t ret_mxcsr;
  uint32_t eflags, ret_eflags;
  uint16_t ret_ds, ret_es, ret_fs, ret_gs, ret_ss;
  uint8_t pad[14];
  // FNSAVE's 32-bit form: the control, status and tag words (of 32 bits
  // each, the low 16 used), where the last instruction and operand were,
  // and the eight registers.
  uint16_t ret_fpu[54];
  uint8_t tail[4];
};
static_assert(sizeof(void*) == 4, "the switch is 32-bit x86 code");
static_assert(offsetof(Frame, host_esp) == FX_FRAME_HOST_ESP && offsetof(Frame, ebx) == FX_FRAME_EBX &&
              offsetof(Frame, esi) == FX_FRAME_ESI && offsetof(Frame, edi) == FX_FRAME_EDI &&
              offsetof(Frame, ebp) == FX_FRAME_EBP);
static_assert(offsetof(Frame, routine) == FX_FRAME_ROUTINE && offsetof(Frame, words) == FX_FRAME_WORDS &&
              offsetof(Frame, count) == FX_FRAME_COUNT && offsetof(Frame, stack_top) == FX_FRAME_STACK_TOP &&
              offsetof(Frame, call_esp) == FX_FRAME_CALL_ESP);
static_assert(offsetof(Frame, ret_eax) == FX_FRAME_RET_EAX && offsetof(Frame, ret_edx) == FX_FRAME_RET_EDX &&
              offsetof(Frame, ret_ebx) == FX_FRAME_RET_EBX && offsetof(Frame, ret_esi) == FX_FRAME_RET_ESI &&
              offsetof(Frame, ret_edi) == FX_FRAME_RET_EDI && offsetof(Frame, ret_ebp) == FX_FRAME_RET_EBP &&
              offsetof(Frame, ret_esp) == FX_FRAME_RET_ESP);
static_assert(offsetof(Frame, fpu_control) == FX_FRAME_FPU_CONTROL && offsetof(Frame, mxcsr) == FX_FRAME_MXCSR &&
              offsetof(Frame, ret_mxcsr) == FX_FRAME_RET_MXCSR && offsetof(Frame, ret_fpu) == FX_FRAME_RET_FPU);
static_assert(offsetof(Frame, outer) == FX_FRAME_OUTER && offsetof(Frame, host_entries) == FX_FRAME_HOST_ENTRIES &&
              offsetof(Frame, stack_begin) == FX_FRAME_STACK_BEGIN && offsetof(Frame, live) == FX_FRAME_LIVE &&
              sizeof(Frame) == FX_FRAME_SIZE);
static_assert(offsetof(Frame, eflags) == FX_FRAME_EFLAGS && offsetof(Frame, ret_eflags) == FX_FRAME_RET_EFLAGS &&
              offsetof(Frame, ret_ds) == FX_FRAME_RET_DS && offsetof(Frame, ret_es) == FX_FRAME_RET_ES &&
              offsetof(Frame, ret_fs) == FX_FRAME_RET_FS && offsetof(Frame, ret_gs) == FX_FRAME_RET_GS &&
              offsetof(Frame, ret_ss) == FX_FRAME_RET_SS);

// The process's segment registers (fx_host_selectors).
struct Selectors {
  uint16_t ds, es, fs, gs, ss, cs;
};
static_assert(offsetof(Selectors, ds) == FX_HOST_DS && offsetof(Selectors, es) == FX_HOST_ES &&
              offsetof(Selectors, fs) == FX_HOST_FS && offsetof(Selectors, gs) == FX_HOST_GS &&
              offsetof(Selectors, ss) == FX_HOST_SS && offsetof(Selectors, cs) == FX_HOST_CS);

// The foot of the innermost guarded call's stack, the first word each host
// entry reads: at an odd address, so that an entry called with EFLAGS.AC
// set faults there, before any of the host's code runs.
struct __attribute__((packed, aligned(4))) StackFoot {
  uint8_t odd;
  uint32_t begin;
};

}  // namespace guest_detail
}  // namespace host

extern "C" {
uint32_t fx_host_entries = 0;
host::guest_detail::Frame* volatile fx_guest_frame = nullptr;
uint32_t fx_guest_ret_eax = 0;
// The innermost guarded call's stack foot (0: none runs) and the block its
// host entries start from (guest_switch.S).
host::guest_detail::StackFoot fx_guest_stack_foot = {};
uint32_t fx_guest_entry_esp = 0;
// The process's segment registers and MXCSR, as the guard found them.
host::guest_detail::Selectors fx_host_selectors = {};
uint32_t fx_host_mxcsr = 0;
uint32_t fx_guest_enter(host::guest_detail::Frame* frame);
void fx_guest_resume();
void fx_guest_on_signal(int signal, siginfo_t* info, void* context);
void fx_guest_signal(int signal, siginfo_t* info, void* context);
void fx_host_refused(uint32_t why, uint32_t entry, uint32_t caller_esp, uint32_t tags);
// The switch's code, the entries among it, and where a guarded call's
// routine returns to.
extern const uint8_t fx_switch_code[], fx_switch_code_end[], fx_host_entry_stubs[], fx_host_entry_stubs_end[],
    fx_guest_returned[];
}

namespace host {
namespace {

using guest_detail::Frame;

// Each level of nested calls has a stack of its own, mapped when first
// needed and kept for the process, between pages that nothing may touch:
// but for a page above its top that may only be read, all zeros, where the
// host's entries read a call's argument words as its row counts them (a
// caller that pushed fewer, at the stack's top, hands 0 for the rest;
// GuestMemory::CopyCallWords). Its frame (the host's registers and stack
// pointer while the level runs) lies in a mapping of the host's of its
// own, also between such pages: no plug-in stack and no argument reaches
// it.
constexpr int kLevels = 16;
constexpr size_t kStackBytes = FX_GUEST_STACK_BYTES;

struct Level {
  uintptr_t begin = 0, top = 0;
};

struct State {
  Level levels[kLevels];
  Frame* frames = nullptr;  // one for each level
  int depth = 0;
  GuestStop stop;
  double bound_seconds = 0;
  uintptr_t image_begin = 0, image_end = 0;
  // The stretch of the image's code a routine was last found in.
  uintptr_t code_begin = 0, code_end = 0;
  bool installed = false;
  bool bounded = false;  // g_bound is armed for each outermost call
  uintptr_t host_stack_floor = 0;  // the foot of the thread's stack, which the host's code runs on
  struct sigaction previous[NSIG] = {};
};

State g;

// The bound of an outermost call is a one-shot timer of the process's
// processor time, armed as the call begins: it signals only a call that
// runs past it. (Plays take no signal while their calls keep within the
// bound: a signal that lands in the middle of floating-point code is not
// always returned from with the x87 registers intact under the emulator,
// and every play must come out the same. The host runs no thread of its
// own for the same reason: under the emulator a return from a signal
// handler may take another thread's thread-local storage.)
// The timer as the 32-bit system call takes it (the C library's setitimer
// converts its times on every call).
struct KernelTimer {
  int32_t interval_seconds, interval_microseconds, seconds, microseconds;
};
KernelTimer g_bound{};

// 0, or the system call's error number.
int ArmBound(const KernelTimer& t) {
  long result;
  __asm__ volatile("int $0x80" : "=a"(result) : "0"(SYS_setitimer), "b"(ITIMER_PROF), "c"(&t), "d"(0) : "memory");
  return result < 0 && result > -4096 ? static_cast<int>(-result) : 0;
}

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// `bytes` (a whole number of pages) of memory of the host's between two
// pages that nothing may touch.
uintptr_t MapBetweenGuards(size_t bytes, const char* what) {
  const size_t page = PageSize();
  void* p = mmap(nullptr, bytes + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED || mprotect(static_cast<uint8_t*>(p) + page, bytes, PROT_READ | PROT_WRITE) != 0) {
    std::fprintf(stderr, "host: cannot map %s (%s)\n", what, std::strerror(errno));
    std::abort();
  }
  return reinterpret_cast<uintptr_t>(p) + page;
}

const Level& LevelAt(int depth) {
  Level& l = g.levels[depth];
  if (l.top != 0) return l;
  l.begin = MapBetweenGuards(kStackBytes + PageSize(), "a stack for plug-in code");
  l.top = l.begin + kStackBytes;
  if (mprotect(reinterpret_cast<void*>(l.top), PageSize(), PROT_READ) != 0) {
    std::fprintf(stderr, "host: cannot map a stack for plug-in code (%s)\n", std::strerror(errno));
    std::abort();
  }
  return l;
}

Frame* Frames() {
  if (g.frames == nullptr) {
    const size_t page = PageSize();
    const size_t bytes = (sizeof(Frame) * kLevels + page - 1) / page * page;
    g.frames = reinterpret_cast<Frame*>(MapBetweenGuards(bytes, "the frames of calls into plug-in code"));
  }
  return g.frames;
}

// Whether plug-in code runs: a guarded call does, and no more of the host's
// entries than as it began (the C runtime routines the plug-in calls are
// none: they count as its code).
bool PluginRuns() {
  const Frame* f = fx_guest_frame;
  return f != nullptr && (fx_host_entries & ~kPlayStoppedBit) == f->host_entries;
}

bool PlayStopped() { return (fx_host_entries & kPlayStoppedBit) != 0; }

void Record(GuestStopKind kind, int signal, uintptr_t pc, uintptr_t address) {
  if (g.stop.kind != GuestStopKind::kNone) return;
  g.stop.kind = kind;
  g.stop.signal = signal;
  g.stop.pc = pc;
  g.stop.address = address;
  // One instruction, which no signal divides.
  __atomic_fetch_or(&fx_host_entries, kPlayStoppedBit, __ATOMIC_RELAXED);
}

void RecordState(GuestStopKind kind, uintptr_t pc, const char* reg, uint32_t was, uint32_t now, int digits,
                 int entry = -1) {
  if (g.stop.kind != GuestStopKind::kNone) return;
  Record(kind, 0, pc, 0);
  g.stop.reg = reg;
  g.stop.was = was;
  g.stop.now = now;
  g.stop.digits = digits;
  g.stop.entry = entry;
}

// The flags the convention has clear at every call and return, and the
// segment registers it has the process's: in the signal's context and in a
// guarded call's frame as its routine returned.
constexpr uint32_t kTrapFlag = 0x100, kDirectionFlag = 0x400, kAlignmentCheck = 0x40000;
constexpr const char* kTrapFlagName = "the trap flag (EFLAGS.TF)";
constexpr const char* kAlignmentCheckName = "the alignment check flag (EFLAGS.AC)";
struct Segment {
  const char* name;
  uint16_t guest_detail::Selectors::*process;
  int reg;
  uint16_t Frame::*returned;  // none for %cs, which a routine returns with as it must
};
constexpr Segment kSegments[] = {
    {"%ds", &guest_detail::Selectors::ds, REG_DS, &Frame::ret_ds},
    {"%es", &guest_detail::Selectors::es, REG_ES, &Frame::ret_es},
    {"%ss", &guest_detail::Selectors::ss, REG_SS, &Frame::ret_ss},
    {"%gs", &guest_detail::Selectors::gs, REG_GS, &Frame::ret_gs},
    {"%fs", &guest_detail::Selectors::fs, REG_FS, &Frame::ret_fs},
    {"%cs", &guest_detail::Selectors::cs, REG_CS, nullptr},
};

// The state of a signal's context that plug-in code may have carried into
// the host's code and that shows itself as that signal: TF (a trace trap),
// AC (an unaligned access), a segment register not the process's (a
// fault at its first use).
struct CarriedState {
  const char* name = nullptr;
  uint32_t was = 0, now = 0;
  int digits = 0;
};

CarriedState StateIn(const ucontext_t& uc) {
  const greg_t* r = uc.uc_mcontext.gregs;
  const uint32_t flags = static_cast<uint32_t>(r[REG_EFL]);
  if ((flags & kTrapFlag) != 0) return {kTrapFlagName, 0, 1, 0};
  if ((flags & kAlignmentCheck) != 0) return {kAlignmentCheckName, 0, 1, 0};
  for (const Segment& s : kSegments) {
    const uint16_t process = fx_host_selectors.*s.process;
    const uint32_t now = static_cast<uint32_t>(r[s.reg]) & 0xffff;
    if (now != process) return {s.name, process, now, 4};
  }
  return {};
}

// Gives the context the host's flags and segment registers.
void MendState(ucontext_t& uc) {
  greg_t* r = uc.uc_mcontext.gregs;
  r[REG_EFL] &= ~static_cast<greg_t>(kTrapFlag | kDirectionFlag | kAlignmentCheck);
  for (const Segment& s : kSegments) r[s.reg] = fx_host_selectors.*s.process;
}

// Leaves the plug-in code a signal interrupted for the innermost guarded
// call: the signal's return goes to fx_guest_resume, in the host's state.
void ResumeFromSignal(void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  uc->uc_mcontext.gregs[REG_EIP] = static_cast<greg_t>(reinterpret_cast<uintptr_t>(&fx_guest_resume));
  MendState(*uc);
}

uint32_t Word(uintptr_t address) { return *reinterpret_cast<const uint32_t*>(address); }

bool InStubs(uintptr_t pc) {
  return pc - reinterpret_cast<uintptr_t>(fx_host_entry_stubs) <
         static_cast<uintptr_t>(fx_host_entry_stubs_end - fx_host_entry_stubs);
}
// The host entry whose stub holds `pc`, or -1.
int EntryAt(uintptr_t pc) {
  if (!InStubs(pc)) return -1;
  return static_cast<int>((pc - reinterpret_cast<uintptr_t>(fx_host_entry_stubs)) / FX_HOST_STUB_BYTES);
}

// A signal that came while plug-in code runs, in the switch (a host entry
// before its body or after, a guarded call's routine returning): the state
// plug-in code carried in, named as what the call or the return broke; or
// anywhere else, a fault of plug-in code.
void RecordPluginSignal(int signal, const siginfo_t& info, const ucontext_t& uc) {
  const uintptr_t pc = static_cast<uintptr_t>(uc.uc_mcontext.gregs[REG_EIP]);
  const uintptr_t switch_code = reinterpret_cast<uintptr_t>(fx_switch_code);
  if (pc - switch_code < static_cast<uintptr_t>(fx_switch_code_end - fx_switch_code)) {
    if (const CarriedState s = StateIn(uc); s.name != nullptr) {
      if (InStubs(pc)) {
        // The caller's stack pointer, where the stub began or ended with it
        // or the stub's block holds it.
        const uintptr_t esp = static_cast<uintptr_t>(uc.uc_mcontext.gregs[REG_UESP]);
        const uintptr_t caller = esp == fx_guest_entry_esp ? Word(esp + FX_ENTRY_CALLER_ESP) : esp;
        RecordState(GuestStopKind::kHostCall, Word(caller), s.name, s.was, s.now, s.digits, EntryAt(pc));
      } else if (pc >= reinterpret_cast<uintptr_t>(fx_guest_returned)) {
        RecordState(GuestStopKind::kRegisters, fx_guest_frame->routine, s.name, s.was, s.now, s.digits);
      }
    }
  }
  const uintptr_t address = signal == SIGSEGV || signal == SIGBUS ? reinterpret_cast<uintptr_t>(info.si_addr) : 0;
  Record(GuestStopKind::kFault, signal, pc, address);
}

// A signal in the host's code that a host entry called from plug-in code
// runs, which plug-in state carried in caused (a segment register the entry
// does not load, which faults at its first use): the host goes on in its
// own state, and the play stops as the entry returns. False where nothing
// of the plug-in's caused it: the host's own fault.
bool MendHostCode(ucontext_t& uc) {
  const CarriedState s = StateIn(uc);
  if (s.name == nullptr) return false;
  // The entry's body was called from its stub, at the innermost call's
  // block, which holds the caller's stack pointer.
  const uintptr_t block = fx_guest_entry_esp;
  RecordState(GuestStopKind::kHostCall, Word(Word(block + FX_ENTRY_CALLER_ESP)), s.name, s.was, s.now, s.digits,
              EntryAt(Word(block - 4)));
  MendState(uc);
  return true;
}

// A fault of the host's own code goes to whoever handled the signal before
// the guard (the sanitizers' reports), which stays installed for later
// plays should that handler return; with no handler before it, the signal
// takes its default action and ends the process as it would have (one a
// process sent and the guard's predecessor ignored stays ignored).
void PassOn(int signal, siginfo_t* info, void* context) {
  const struct sigaction& before = g.previous[signal];
  if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
    before.sa_sigaction(signal, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal);
  } else if (before.sa_handler == SIG_DFL || info->si_code > 0) {
    // The kernel's own fault (si_code > 0) is not ignored, as without the
    // guard; raised with its default action and unblocked, it ends the
    // process at once.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal);
  }
}

// A fault while plug-in code runs leaves for the innermost guarded call; a
// fault of the host's code that plug-in state caused is mended where it
// came; any other is the host's.
void OnFault(int signal, siginfo_t* info, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  if (PluginRuns()) {
    RecordPluginSignal(signal, *info, *uc);
    ResumeFromSignal(context);
    return;
  }
  if (fx_guest_frame != nullptr && MendHostCode(*uc)) return;
  PassOn(signal, info, context);
}

// The outermost call ran past the bound: plug-in code that runs is left at
// once; host code runs on until its entry returns to plug-in code
// (HostLeaving), which then leaves as well. A signal that comes once the
// call is over is dropped.
void OnBound(void* context) {
  if (fx_guest_frame == nullptr) return;
  if (!PlayStopped()) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    Record(GuestStopKind::kTimeout, 0, PluginRuns() ? static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]) : 0,
           0);
  }
  if (PlayStopped() && PluginRuns()) ResumeFromSignal(context);
}

void InstallOnce() {
  if (g.installed) return;
  g.installed = true;
  g.host_stack_floor = ThreadStack().begin;
  guest_detail::Selectors& p = fx_host_selectors;
  __asm__("movw %%ds, %0\n\tmovw %%es, %1\n\tmovw %%fs, %2\n\tmovw %%gs, %3\n\tmovw %%ss, %4\n\tmovw %%cs, %5"
          : "=m"(p.ds), "=m"(p.es), "=m"(p.fs), "=m"(p.gs), "=m"(p.ss), "=m"(p.cs));
  __asm__("stmxcsr %0" : "=m"(fx_host_mxcsr));
  // The handlers run on a stack of their own (a plug-in that ran out of
  // stack faults with its stack pointer at the guard page), itself between
  // pages nothing may touch: a handler that overflows it faults.
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    constexpr size_t kSignalStack = 256u << 10;
    stack_t s{};
    s.ss_sp = reinterpret_cast<void*>(MapBetweenGuards(kSignalStack, "the signal handlers' stack"));
    s.ss_size = kSignalStack;
    sigaltstack(&s, nullptr);
  }
  struct sigaction a {};
  a.sa_sigaction = fx_guest_on_signal;
  a.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&a.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP}) sigaction(signal, &a, &g.previous[signal]);
  struct sigaction tick = a;
  tick.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigaction(SIGPROF, &tick, &g.previous[SIGPROF]);
}

}  // namespace
}  // namespace host

// The guard's signals, once fx_guest_on_signal has given the handler the
// process's state.
extern "C" void fx_guest_signal(int signal, siginfo_t* info, void* context) {
  if (signal == SIGPROF)
    host::OnBound(context);
  else
    host::OnFault(signal, info, context);
}

// A host entry refused a call of plug-in code (guest_switch.S,
// fx_host_refuse): the caller's stack pointer outside its stack, or its x87
// register stack in use.
extern "C" void fx_host_refused(uint32_t why, uint32_t entry, uint32_t caller_esp, uint32_t tags) {
  using host::GuestStopKind;
  const int n = static_cast<int>(entry);
  if (why == FX_REFUSED_STACK)
    host::RecordState(GuestStopKind::kHostStack, host::Word(caller_esp), "its stack pointer", 0, caller_esp, 8, n);
  else
    host::RecordState(GuestStopKind::kHostCall, host::Word(caller_esp), "the x87 tag word", 0xffff, tags, 4, n);
}

namespace host {
namespace {

// Where an address lies: an offset in the image, or the address itself.
std::string CodePlace(uintptr_t pc) {
  if (pc >= g.image_begin && pc < g.image_end) return "at image offset " + AddressText(pc - g.image_begin);
  return "at " + AddressText(pc) + ", outside the image";
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGTRAP: return "SIGTRAP";
    default: return "a signal";
  }
}

// The defined bits of the x87 control word (exception masks, precision,
// rounding, infinity control) and MXCSR's control bits (everything but its
// exception flags), which a routine must return with as it found them.
constexpr uint32_t kFpuControlBits = 0x1f3f, kMxcsrControlBits = 0xffc0;

std::string HexText(uint32_t v, int digits) {
  if (digits == 0) return std::to_string(v);
  if (digits == 8) return AddressText(v);
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, static_cast<unsigned>(v));
  return text;
}

// A host entry by its number: a routine, or a word of the host's table.
std::string EntryName(int entry) {
  if (entry < 0) return "the host";
  const auto n = static_cast<size_t>(entry);
  if (n < kRoutineCount) return std::string(NameOf(static_cast<Routine>(n)));
  return "the host table's word " + OffsetText(static_cast<uint32_t>(4 * (n - kRoutineCount)));
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", s);
  return std::string(text) + (s == 1 ? " second" : " seconds");
}

void StopWith(GuestStopKind kind, const GuestSite& site, uintptr_t pc, const char* reg = nullptr, uint32_t was = 0,
              uint32_t now = 0) {
  Record(kind, 0, pc, 0);
  g.stop.site = site;
  g.stop.reg = reg;
  g.stop.was = was;
  g.stop.now = now;
}

}  // namespace

std::string GuestSite::Text() const {
  std::string s = what;
  if (numbered != nullptr) s += std::string(" (") + numbered + " " + std::to_string(number) + ")";
  return s;
}

bool RunsUnderEmulator() {
  static const bool emulated = [] {
    // The emulator names its own process, and its processor says what it is.
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
      char line[128] = {};
      const bool read = std::fgets(line, sizeof line, f) != nullptr;
      std::fclose(f);
      if (read && std::strncmp(line, "Name:\tqemu-", 11) == 0) return true;
    }
    unsigned brand[12] = {};
    for (unsigned i = 0; i < 3; ++i)
      if (!__get_cpuid(0x80000002 + i, &brand[4 * i], &brand[4 * i + 1], &brand[4 * i + 2], &brand[4 * i + 3]))
        return false;
    char text[49] = {};
    std::memcpy(text, brand, 48);
    return std::strstr(text, "QEMU") != nullptr;
  }();
  return emulated;
}

// The emulator runs this host's code at most 12 times slower than the
// processor does.
double DefaultCallBoundSeconds() { return RunsUnderEmulator() ? 120.0 : 10.0; }

GuestPlay::GuestPlay(double bound_seconds, uintptr_t image_begin, uintptr_t image_end) {
  g.stop = GuestStop{};
  fx_host_entries &= ~kPlayStoppedBit;
  g.image_begin = image_begin;
  g.image_end = image_end;
  g.code_begin = g.code_end = 0;
  g.bound_seconds = bound_seconds;
  g.bounded = bound_seconds > 0;
  if (g.bounded) {
    InstallOnce();
    const auto us = static_cast<int64_t>(bound_seconds * 1e6);
    g_bound = {0, 0, static_cast<int32_t>(us / 1000000), static_cast<int32_t>(us % 1000000)};
    // A bound that cannot be armed would leave every call unbounded: the
    // play is refused before any plug-in code runs.
    int error = ArmBound(g_bound);
    if (error == 0) error = ArmBound(KernelTimer{});
    if (error != 0) {
      g.bounded = false;
      refusal_ = std::string("the bound of processor time on calls into plug-in code cannot be armed (") +
                 std::strerror(error) + ")";
    }
  }
}

GuestPlay::~GuestPlay() {
  if (g.bounded) {
    g.bounded = false;
    ArmBound(KernelTimer{});
  }
  g.image_begin = g.image_end = 0;
  g.code_begin = g.code_end = 0;
}

bool GuestStopped() { return PlayStopped(); }
const GuestStop& CurrentGuestStop() { return g.stop; }

GuestStackRange g_innermost_guest_stack;

bool InGuardedCall() { return fx_guest_frame != nullptr; }

bool InOuterGuestStack(uintptr_t p, size_t n) {
  for (int d = 0; d + 1 < g.depth; ++d) {
    const Frame& f = g.frames[d];
    if (p - f.live < f.stack_top - f.live && n <= f.stack_top - p) return true;
  }
  return false;
}

bool StopForHostCalls() {
  if (fx_guest_frame == nullptr) return false;
  // The caller's return address, at its stack pointer as it called the
  // entry (the live part of its stack begins above it).
  uint32_t returns_to;
  std::memcpy(&returns_to, reinterpret_cast<const void*>(g_innermost_guest_stack.begin - 4), 4);
  Record(GuestStopKind::kHostCalls, 0, returns_to, 0);
  return true;
}

std::string GuestStopText(const GuestStop& stop) {
  const std::string site = stop.site.Text();
  switch (stop.kind) {
    case GuestStopKind::kFault: {
      std::string s = site + " faulted (" + SignalName(stop.signal);
      if (stop.signal == SIGSEGV || stop.signal == SIGBUS) s += " at address " + AddressText(stop.address);
      return s + ") " + CodePlace(stop.pc);
    }
    case GuestStopKind::kTimeout:
      return site + " did not return within " + Seconds(g.bound_seconds) + " of processor time" +
             (stop.pc != 0 ? "; it was " + CodePlace(stop.pc) : std::string("; the host's code was running"));
    case GuestStopKind::kRegisters:
      return site + " " + CodePlace(stop.pc) + " returned with " + stop.reg + " changed (" +
             HexText(stop.now, stop.digits) + ", not " + HexText(stop.was, stop.digits) + ")";
    case GuestStopKind::kHostCall:
      return site + " called " + EntryName(stop.entry) + " " + CodePlace(stop.pc) + " with " + stop.reg +
             " changed (" + HexText(stop.now, stop.digits) + ", not " + HexText(stop.was, stop.digits) + ")";
    case GuestStopKind::kHostStack:
      return site + " called " + EntryName(stop.entry) + " " + CodePlace(stop.pc) + " with its stack pointer at " +
             AddressText(stop.now) + ", outside its stack";
    case GuestStopKind::kNoBound:
      return "the bound of processor time on " + site + " could not be armed (" + std::strerror(stop.error) + ")";
    case GuestStopKind::kTooDeep:
      return site + " " + CodePlace(stop.pc) + " would nest more than " + std::to_string(kLevels) +
             " calls into plug-in code through the host";
    case GuestStopKind::kHostCalls:
      return site + " called the host more than " + std::to_string(kMaxFrameHostCalls) +
             " times in one frame, the most a frame may; the last call was " + CodePlace(stop.pc);
    case GuestStopKind::kNone:
      break;
  }
  return "";
}

std::optional<uint64_t> CallGuest(const GuestSite& site, uintptr_t routine, const uint32_t* words, size_t count) {
  if (PlayStopped()) return std::nullopt;
  // The address lies in code (GuestMemory::MayCall): most calls land in
  // the stretch of the image's code found last, the rest ask the host. One
  // of the host's own entries is called as the host's code.
  if (routine - g.code_begin >= g.code_end - g.code_begin) [[unlikely]] {
    if (HostCore* h = CurrentHost()) {
      AddressRange code;
      if (h->guest().InImageCode(routine, &code) && g.image_end != 0) {
        g.code_begin = code.begin;
        g.code_end = code.end;
      } else if (h->guest().IsHostEntry(routine)) {
        const uint64_t v = h->CallEntry(routine, words, count);
        if (PlayStopped()) return std::nullopt;
        return v;
      } else if (!h->guest().MayCall(routine)) {
        h->AddressFinding(site.Text() + " is " + AddressText(routine) + ", which lies in no code");
        return std::nullopt;
      }
    }
  }
  if (g.depth == kLevels) [[unlikely]] {
    StopWith(GuestStopKind::kTooDeep, site, routine);
    return std::nullopt;
  }
  if (!g.installed) [[unlikely]]
    InstallOnce();
  const Level& level = g.levels[g.depth].top != 0 ? g.levels[g.depth] : LevelAt(g.depth);
  Frame& f = (g.frames != nullptr ? g.frames : Frames())[g.depth];
  f = Frame{};
  f.stack_begin = static_cast<uint32_t>(level.begin);
  f.live = static_cast<uint32_t>(level.top);
  f.routine = static_cast<uint32_t>(routine);
  f.words = words;
  f.count = static_cast<uint32_t>(count);
  f.stack_top = static_cast<uint32_t>(level.top);
  f.outer = fx_guest_frame;
  f.host_entries = fx_host_entries;
  // The bound counts from each outermost call's start (the host's code
  // between calls is no call's).
  if (g.depth == 0 && g.bounded) {
    if (const int error = ArmBound(g_bound)) [[unlikely]] {
      StopWith(GuestStopKind::kNoBound, site, routine);
      g.stop.error = error;
      return std::nullopt;
    }
  }
  // The call further out keeps the live part of its stack while this one
  // runs (InOuterGuestStack).
  if (g.depth > 0) g.frames[g.depth - 1].live = static_cast<uint32_t>(g_innermost_guest_stack.begin);
  ++g.depth;
  const GuestStackRange outer_stack = g_innermost_guest_stack;
  const uint32_t outer_begin = fx_guest_stack_foot.begin, outer_entry_esp = fx_guest_entry_esp;
  // No argument may point at the routine's stack until it calls the host.
  g_innermost_guest_stack = {level.top, level.top};
  const uint32_t how = fx_guest_enter(&f);
  g_innermost_guest_stack = outer_stack;
  fx_guest_stack_foot.begin = outer_begin;
  fx_guest_entry_esp = outer_entry_esp;
  --g.depth;
  if (how == 0) [[likely]]
    return f.ret_eax | (static_cast<uint64_t>(f.ret_edx) << 32);
  if (how == 1) {
    // The innermost call left names the site.
    if (g.stop.site.what[0] == 0) g.stop.site = site;
#if defined(__SANITIZE_ADDRESS__)
    // The frames left behind keep their poisoned red zones: the plug-in's on
    // its stack, and the host's entries' below this call's frame on the
    // host's.
    __asan_unpoison_memory_region(reinterpret_cast<void*>(level.begin), level.top - level.begin);
    if (f.host_esp > g.host_stack_floor)
      __asan_unpoison_memory_region(reinterpret_cast<void*>(g.host_stack_floor), f.host_esp - g.host_stack_floor);
#endif
    return std::nullopt;
  }
  // Each register as it was at the call and as the routine left it, the
  // bits of it the routine must keep and those its line shows (MXCSR's
  // exception flags are no one's to keep).
  struct Kept {
    const char* name;
    uint32_t was, now, bits, shown;
    int digits;
  };
  const auto flag = [&](uint32_t bit) { return (f.ret_eflags & bit) != 0 ? 1u : 0u; };
  const Kept kept[] = {{"esp", f.call_esp, f.ret_esp, ~0u, ~0u, 8},
                       {"ebp", 0, f.ret_ebp, ~0u, ~0u, 8},
                       {"ebx", 0, f.ret_ebx, ~0u, ~0u, 8},
                       {"esi", 0, f.ret_esi, ~0u, ~0u, 8},
                       {"edi", 0, f.ret_edi, ~0u, ~0u, 8},
                       {"the x87 control word", f.fpu_control, f.ret_fpu[0], kFpuControlBits, 0xffff, 4},
                       {"MXCSR", f.mxcsr, f.ret_mxcsr, kMxcsrControlBits, kMxcsrControlBits, 4},
                       {"the direction flag (EFLAGS.DF)", 0, flag(kDirectionFlag), ~0u, ~0u, 0},
                       {kAlignmentCheckName, 0, flag(kAlignmentCheck), ~0u, ~0u, 0},
                       {kTrapFlagName, 0, flag(kTrapFlag), ~0u, ~0u, 0},
                       // Empty, all eight registers (MMX state leaves them all in use).
                       {"the x87 tag word", 0xffff, f.ret_fpu[4], 0xffff, 0xffff, 4}};
  for (const Kept& k : kept)
    if (((k.was ^ k.now) & k.bits) != 0) {
      StopWith(GuestStopKind::kRegisters, site, routine, k.name, k.was & k.shown, k.now & k.shown);
      g.stop.digits = k.digits;
      return std::nullopt;
    }
  for (const Segment& s : kSegments)
    if (s.returned != nullptr && f.*s.returned != fx_host_selectors.*s.process) {
      StopWith(GuestStopKind::kRegisters, site, routine, s.name, fx_host_selectors.*s.process, f.*s.returned);
      g.stop.digits = 4;
      break;
    }
  return std::nullopt;
}

}  // namespace host
