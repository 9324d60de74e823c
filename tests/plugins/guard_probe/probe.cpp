// A plug-in for the host's guard of its calls into plug-in code. The
// caster's index chooses what it does wrong (Mode); it does it in the calc
// routine of frame 3 (the start routine for kStartFaults), or, for the
// nested modes, in a callback the host calls from within that routine
// (PppRunParticleCallbacks, entry 0 of its table, which its world names).
// Some modes do nothing wrong but go to the edge of what the host allows
// (a host call with little stack left, a callback handed its caller's live
// frame): those play on. Played as kBehaves it reports its end at frame 5
// and ends cleanly.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/lifecycle.h"
#include "frame/overlay.h"

namespace {

enum Mode : int32_t {
  kBehaves = 0,
  kWritesNull = 1,        // a store through a pointer near null
  kRunsForEver = 2,       // a loop that calls nothing
  kCallsForEver = 3,      // a loop that calls a host routine each time round
  kBreaksEbp = 4,         // returns with ebp changed
  kBreaksEbx = 5,
  kBreaksEsi = 6,
  kBreaksEdi = 7,
  kBreaksEsp = 8,         // returns removing a word of its caller's
  kWritesPastStack = 9,   // writes on up its stack from its own frame
  kRecursesForEver = 10,  // runs out of stack
  kIllegal = 11,          // an undefined instruction
  kBreakpoint = 12,       // int3
  kDividesByZero = 13,
  kWildMemset = 14,       // the C runtime's memset handed a wild pointer
  kCallbackFaults = 15,   // a callback of the host's faults
  kCallbackRunsForEver = 16,
  kStartFaults = 17,      // the start routine faults
  kWritesThroughEntryRegisters = 18,  // stores through each register the calc routine was entered with
  kWritesBelowHostTable = 19,  // stores just below the host's table, which it was handed
  // MatIdentity handed a pointer 4, 64, 512 or 4096 bytes under the stack
  // pointer it is called with.
  kArgBelowStack4 = 20,
  kArgBelowStack64 = 21,
  kArgBelowStack512 = 22,
  kArgBelowStack4096 = 23,
  kCallbackArgBelowOuterCall = 24,  // a callback hands MatIdentity its caller's stack below the caller's call
  kCallbackArgInOuterFrame = 25,    // and the caller's own live frame, which plays on
  // A host call with 64 bytes, 256 bytes, 1 KiB or 8 KiB of the stack left.
  kStackLeft64 = 26,
  kStackLeft256 = 27,
  kStackLeft1K = 28,
  kStackLeft8K = 29,
  kChangesFpuControl = 30,  // returns with the x87 control word changed
  kChangesMxcsr = 31,       // returns with MXCSR changed
  kStoresReadOnly = 32,     // a store into its read-only data
  kStoresCode = 33,         // a store into its own code
  kRunsData = 34,           // a call of a word of its writable data
  kControlBytesText = 35,   // a text holding control bytes, which the host quotes
  // Stores through the registers a host call of a word or of a float
  // routine may leave anything in (ecx and edx; eax too after a float's).
  kStoresAfterWordCall = 36,
  kStoresAfterFloatCall = 37,
};

// Plug-in code runs on stacks of 2 MiB, each ending at a page boundary.
constexpr uintptr_t kStackBytes = 0x200000, kPage = 0x1000;

constexpr int kBadFrame = 3;

struct ProbeState {
  EffectHandle handle;
  int32_t mode;
  int frame;
  const uint32_t* entry_registers;  // eax, edx, ebx, esi, edi, ebp as the calc routine found them
  uintptr_t outer_below;  // for a callback: an address under the calc routine's call of the host
  float* outer_matrix;    // and a matrix in the calc routine's frame
};
constinit ProbeState State = {};

// Reads that the compiler cannot see through: what the modes need to go
// wrong for real.
volatile uint32_t Never = 0;
volatile int32_t Zero = 0;
volatile size_t WildCount = 64;
uint8_t* volatile Wild = reinterpret_cast<uint8_t*>(0x10);
const uint32_t ReadOnlyWords[4] = {1, 2, 3, 4};
const uint32_t* volatile ReadOnly = ReadOnlyWords;
// "ret", in writable data.
uint8_t DataCode[4] = {0xc3, 0xc3, 0xc3, 0xc3};
uint8_t* volatile Data = DataCode;
float Matrix[16];

// A store the compiler cannot prove wrong.
__attribute__((noinline)) void WriteNear(uintptr_t address) {
  *reinterpret_cast<volatile uint32_t*>(address + static_cast<uint32_t>(Zero)) = 1;
}

int Deeper(int n) {
  volatile char pad[256];
  pad[0] = static_cast<char>(n);
  if (Never == 1) return pad[0];
  return Deeper(n + 1) + pad[0];
}

void RunForEver() {
  for (;;) __asm__ volatile("");
}

extern "C" void GuardCallBelow(uint32_t below, uintptr_t entry);
extern "C" void GuardCallWithStackAt(uintptr_t stack, void* argument, uintptr_t entry);
extern "C" void GuardStoresAfterCall(uint32_t argument, uintptr_t entry, int is_float);

uintptr_t Entry(uint32_t offset) { return HostTableRef->words[offset / 4]; }

uint32_t Callback(uint32_t, uint32_t) {
  if (State.mode == kCallbackFaults) WriteNear(0x20);
  if (State.mode == kCallbackRunsForEver) RunForEver();
  if (State.mode == kCallbackArgBelowOuterCall) Host::MatIdentity(reinterpret_cast<float*>(State.outer_below));
  if (State.mode == kCallbackArgInOuterFrame) Host::MatIdentity(State.outer_matrix);
  return 0;
}

// A host call with `left` bytes of the calc routine's stack left.
__attribute__((noinline)) void CallWithStackLeft(uintptr_t left) {
  const uintptr_t top = (reinterpret_cast<uintptr_t>(State.entry_registers) + kPage - 1) & ~(kPage - 1);
  GuardCallWithStackAt(top - kStackBytes + left, Matrix, Entry(hostdef::MatIdentity));
}

using Routine = uint32_t (*)(uint32_t, uint32_t);
constinit Routine CallbackTable[1] = {&Callback};

// Calls back into Callback through the host, from a frame of its own: the
// frame lies above its call of the host, 4 KiB under it lies below.
__attribute__((noinline)) void CallBack() {
  float own[16];
  State.outer_matrix = own;
  State.outer_below = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - 4096;
  Host::PppRunParticleCallbacks(&State, reinterpret_cast<void*>(CallbackTable), &State);
  State.outer_matrix = nullptr;
}

// Misbehaves as the mode says; answers what the calc routine breaks as it
// returns (GuardCalc in misbehave.S): 1 ebp, 2 ebx, 3 esi, 4 edi, 5 esp, 6
// the x87 control word, 7 MXCSR.
int Misbehave(int32_t mode) {
  switch (mode) {
    case kWritesNull: WriteNear(0x10); break;
    case kRunsForEver: RunForEver(); break;
    case kCallsForEver:
      for (;;) Host::EffectGetCasterId(State.handle);
    case kBreaksEbp: return 1;
    case kBreaksEbx: return 2;
    case kBreaksEsi: return 3;
    case kBreaksEdi: return 4;
    case kBreaksEsp: return 5;
    case kWritesPastStack: {
      volatile uint32_t* p = static_cast<volatile uint32_t*>(__builtin_frame_address(0));
      for (;;) *p++ = 0xdeadbeef;
    }
    case kRecursesForEver: return Deeper(0);
    case kIllegal: __builtin_trap();
    case kBreakpoint: __asm__ volatile("int3"); break;
    case kDividesByZero: return static_cast<int32_t>(WildCount) / Zero;
    case kWildMemset: memset(Wild, 0, WildCount); break;
    case kWritesThroughEntryRegisters:
      // Damaged code does so (a run of zero bytes is "add %al,(%eax)"):
      // none may point at the host's memory.
      for (int i = 0; i < 6; ++i) WriteNear(State.entry_registers[i]);
      break;
    case kWritesBelowHostTable:
      // The table lies beside none of the host's objects.
      WriteNear(reinterpret_cast<uintptr_t>(HostTableRef) - 16);
      break;
    case kCallbackFaults:
    case kCallbackRunsForEver:
      Host::PppRunParticleCallbacks(&State, reinterpret_cast<void*>(CallbackTable), &State);
      // Plug-in code of a stopped play runs no further: the host never
      // sees this call.
      Host::EffectGetCasterId(State.handle);
      break;
    case kArgBelowStack4: GuardCallBelow(4, Entry(hostdef::MatIdentity)); break;
    case kArgBelowStack64: GuardCallBelow(64, Entry(hostdef::MatIdentity)); break;
    case kArgBelowStack512: GuardCallBelow(512, Entry(hostdef::MatIdentity)); break;
    case kArgBelowStack4096: GuardCallBelow(4096, Entry(hostdef::MatIdentity)); break;
    case kCallbackArgBelowOuterCall:
    case kCallbackArgInOuterFrame: CallBack(); break;
    case kStackLeft64: CallWithStackLeft(64); break;
    case kStackLeft256: CallWithStackLeft(256); break;
    case kStackLeft1K: CallWithStackLeft(1024); break;
    case kStackLeft8K: CallWithStackLeft(8192); break;
    case kChangesFpuControl: return 6;
    case kChangesMxcsr: return 7;
    case kStoresReadOnly: WriteNear(reinterpret_cast<uintptr_t>(ReadOnly)); break;
    case kStoresCode: WriteNear(reinterpret_cast<uintptr_t>(&WriteNear)); break;
    case kRunsData: reinterpret_cast<void (*)()>(Data)(); break;
    case kControlBytesText: Host::DebugVPrint("%\x1b[2J", nullptr); break;
    case kStoresAfterWordCall: GuardStoresAfterCall(0, Entry(hostdef::EffectGetCasterId), 0); break;
    case kStoresAfterFloatCall: GuardStoresAfterCall(0, Entry(hostdef::CharacterGetFacing), 1); break;
    default: break;
  }
  return 0;
}

int ProbeStart(EffectHandle handle) {
  State = ProbeState{};
  State.handle = handle;
  State.mode = Host::EffectGetCasterId(handle);
  if (State.mode == kStartFaults) WriteNear(0x30);
  return 0;
}

int ProbeDraw() {
  if (State.frame >= 5) Host::EffectReportFinished(State.handle);
  return 0;
}

}  // namespace

extern "C" int GuardCalcWork(const uint32_t* entry_registers) {
  State.entry_registers = entry_registers;
  ++State.frame;
  return State.frame == kBadFrame ? Misbehave(State.mode) : 0;
}
extern "C" int GuardCalc();

extern "C" {
constinit EffectOverlayTable EffectOverlay = {
    &ProbeStart,     &StubReturnZero, &StubReturnZero, &GuardCalc,
    &ProbeDraw,      &StubReturnZero, &StubReturnZero, nullptr,
    {&StubEmpty, &StubEmpty, &StubEmpty, &StubEmpty, &StubEmpty, &StubEmpty, &StubEmpty, &StubReturnOne},
};
}
