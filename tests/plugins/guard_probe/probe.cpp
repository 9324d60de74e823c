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
  // Returns with EFLAGS.AC, DF or TF set, %ds, %es or %gs null, %fs or %gs
  // the data selector, the x87 register stack full or in MMX state.
  kReturnsWithAc = 38,
  kReturnsWithDf = 39,
  kReturnsWithTf = 40,
  kReturnsWithDsNull = 41,
  kReturnsWithEsNull = 42,
  kReturnsWithFsData = 43,
  kReturnsWithGsNull = 44,
  kReturnsWithGsData = 45,
  kReturnsWithX87Full = 46,
  kReturnsInMmxState = 47,
  kCallsWithAc = 48,          // ObjectCreate with AC set
  kFaultsWithDsNull = 49,     // a fault with %ds null
  kLoadsUnalignedWithAc = 50,  // an unaligned load of its own with AC set
  kCallsWithDf = 51,          // ObjectCreate, CharacterGetActor, WorkAreaAlloc, ... with DF set: plays on
  kCallsWithTf = 52,          // MatIdentity with TF set
  kCallsWithGsNull = 53,      // ObjectCreate with %gs null
  kCallsInUnmaskedModes = 54,  // MatRotateY with MXCSR 0x0000, VecLength with the x87 control word 0x0340: plays on
  kCallsRoundingTowardZero = 55,  // VecScale, VecNormalize with MXCSR 0xff80, their answers checked: plays on
  kCallsWithX87InUse = 56,        // VecLength with a value on the x87 register stack
  kFloatAnswerAlone = 57,         // VecLength's answer comes back alone on the x87 register stack: plays on
  kStoresIntoHostTable = 58,      // its own routine into the table's ResourcePackagePrepare word
  kCallsWithStackInData = 59,     // MatIdentity with the stack pointer in its own data
  kStoresPastActor = 60,          // 0x200 bytes past its actor's record, then calls the host: plays on
  kCallbackNestsForEver = 61,     // a callback that runs the callbacks again
  // A fault with TF set or AC set.
  kFaultsWithTf = 62,
  kFaultsWithAc = 63,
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

// A host call in a state of the probe's choosing, and what came back
// (GuardCallIn in misbehave.S, which reads it at these offsets).
struct CallIn {
  uint32_t entry;
  uint32_t args[3];
  uint32_t flags;          // EFLAGS bits set for the call
  uint32_t mxcsr;          // with `modes`: MXCSR and the x87 control word for the call
  uint16_t cw;
  uint16_t values;         // x87 registers in use at the call
  uint16_t gs;             // %gs for the call, 0xffff its own
  uint8_t modes;
  uint8_t answers_float;   // the entry answers a float, in st0
  uint32_t eax;            // what came back
  float st0;
  uint32_t mxcsr_after;
  uint16_t cw_after;
  uint16_t tags_after;     // the x87 tag word as the call returned
};
static_assert(offsetof(CallIn, flags) == 16 && offsetof(CallIn, values) == 26 && offsetof(CallIn, modes) == 30 &&
              offsetof(CallIn, eax) == 32 && offsetof(CallIn, tags_after) == 46);
extern "C" void GuardCallIn(CallIn* c);
extern "C" void GuardFaultWith(int how);
extern "C" void GuardLoadsUnaligned();

constexpr uint32_t kAc = 0x40000, kDf = 0x400, kTf = 0x100;

uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint32_t FloatWord(float f) {
  uint32_t w;
  memcpy(&w, &f, 4);
  return w;
}

CallIn Call(uint32_t offset, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0) {
  CallIn c = {};
  c.entry = Entry(offset);
  c.args[0] = a0;
  c.args[1] = a1;
  c.args[2] = a2;
  c.gs = 0xffff;
  return c;
}
CallIn InModes(CallIn c, uint32_t mxcsr, uint16_t cw) {
  c.modes = 1;
  c.mxcsr = mxcsr;
  c.cw = cw;
  return c;
}
CallIn Called(CallIn c) {
  GuardCallIn(&c);
  return c;
}

// A check the play shows: a fault at `address`.
void Expect(bool holds, uintptr_t address) {
  if (!holds) WriteNear(address);
}

float Vector[4] = {3, 4, 0, 0};
float Out[4];
float Matrix2[16];
uint32_t OwnData[1024];

using Routine = uint32_t (*)(uint32_t, uint32_t);
extern Routine CallbackTable[1];

uint32_t Callback(uint32_t, uint32_t) {
  if (State.mode == kCallbackFaults) WriteNear(0x20);
  if (State.mode == kCallbackRunsForEver) RunForEver();
  if (State.mode == kCallbackArgBelowOuterCall) Host::MatIdentity(reinterpret_cast<float*>(State.outer_below));
  if (State.mode == kCallbackArgInOuterFrame) Host::MatIdentity(State.outer_matrix);
  if (State.mode == kCallbackNestsForEver)
    Host::PppRunParticleCallbacks(&State, reinterpret_cast<void*>(CallbackTable), &State);
  return 0;
}

// A host call with `left` bytes of the calc routine's stack left.
__attribute__((noinline)) void CallWithStackLeft(uintptr_t left) {
  const uintptr_t top = (reinterpret_cast<uintptr_t>(State.entry_registers) + kPage - 1) & ~(kPage - 1);
  GuardCallWithStackAt(top - kStackBytes + left, Matrix, Entry(hostdef::MatIdentity));
}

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
// the x87 control word, 7 MXCSR, 8 AC, 9 DF, 10 TF, 11 %ds, 12 %es, 13 %fs,
// 14 and 15 %gs, 16 the x87 register stack, 17 MMX state.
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
    case kReturnsWithAc:
    case kReturnsWithDf:
    case kReturnsWithTf:
    case kReturnsWithDsNull:
    case kReturnsWithEsNull:
    case kReturnsWithFsData:
    case kReturnsWithGsNull:
    case kReturnsWithGsData:
    case kReturnsWithX87Full:
    case kReturnsInMmxState: return 8 + (mode - kReturnsWithAc);
    case kCallsWithAc: {
      CallIn c = Call(hostdef::ObjectCreate, 12309);
      c.flags = kAc;
      Called(c);
      break;
    }
    case kLoadsUnalignedWithAc: GuardLoadsUnaligned(); break;
    case kCallsWithDf: {
      // The host's code (its allocator's, its copies) runs with DF clear,
      // and answers as it would.
      CallIn calls[] = {Call(hostdef::ObjectCreate, 12309), Call(hostdef::CharacterGetActor, 1),
                        Call(hostdef::WorkAreaAlloc, 256, 16), Call(hostdef::MatIdentity, Word(Matrix)),
                        Call(hostdef::MatCopy, Word(Matrix2), Word(Matrix))};
      for (CallIn& c : calls) {
        c.flags = kDf;
        c = Called(c);
      }
      Expect(calls[0].eax != 0 && calls[1].eax == Word(Host::CharacterGetActor(1)) && calls[2].eax != 0, 0x48);
      Expect(Matrix2[0] == 1 && Matrix2[1] == 0 && Matrix2[15] == 1, 0x4c);
      Host::ActorRestore(reinterpret_cast<void*>(calls[0].eax));
      Host::WorkAreaFree(reinterpret_cast<void*>(calls[2].eax));
      break;
    }
    case kCallsWithTf: {
      CallIn c = Call(hostdef::MatIdentity, Word(Matrix));
      c.flags = kTf;
      Called(c);
      break;
    }
    case kCallsWithGsNull: {
      CallIn c = Call(hostdef::ObjectCreate, 12309);
      c.gs = 0;
      Called(c);
      break;
    }
    case kCallsInUnmaskedModes: {
      // The host computes in its own modes (no exception it masks comes),
      // and the caller gets its own back.
      const CallIn rotate =
          Called(InModes(Call(hostdef::MatRotateY, Word(Matrix2), Word(Matrix), FloatWord(0.5f)), 0x0000, 0x037f));
      CallIn length = InModes(Call(hostdef::VecLength, Word(Vector)), 0x1f80, 0x0340);
      length.answers_float = 1;
      length = Called(length);
      Expect((rotate.mxcsr_after & 0xffc0) == 0x0000 && (length.cw_after & 0x1f3f) == (0x0340 & 0x1f3f), 0x50);
      Expect(length.st0 == 5.0f, 0x54);
      break;
    }
    case kCallsRoundingTowardZero: {
      // Toward zero, flushing to zero: the host answers as in its own modes.
      const CallIn scale =
          Called(InModes(Call(hostdef::VecScale, Word(Out), Word(Vector), FloatWord(0.1f)), 0xff80, 0x037f));
      Expect(Out[0] == 3.0f * 0.1f && (scale.mxcsr_after & 0xffc0) == 0xff80, 0x58);
      Called(InModes(Call(hostdef::VecNormalize, Word(Out), Word(Vector)), 0xff80, 0x037f));
      Expect(Out[0] == 0.6f && Out[1] == 0.8f, 0x5c);
      break;
    }
    case kCallsWithX87InUse: {
      CallIn c = Call(hostdef::VecLength, Word(Vector));
      c.values = 1;
      c.answers_float = 1;
      Called(c);
      break;
    }
    case kFloatAnswerAlone: {
      CallIn c = Call(hostdef::VecLength, Word(Vector));
      c.answers_float = 1;
      c = Called(c);
      // Seven registers empty (tag 3), one holding the answer.
      int empty = 0;
      for (int r = 0; r < 8; ++r) empty += ((c.tags_after >> (2 * r)) & 3) == 3;
      Expect(empty == 7 && c.st0 == 5.0f, 0x60);
      break;
    }
    case kStoresIntoHostTable:
      *reinterpret_cast<volatile uint32_t*>(&HostTableRef->words[hostdef::ResourcePackagePrepare / 4]) =
          Word(reinterpret_cast<void*>(&WriteNear));
      break;
    case kCallsWithStackInData:
      GuardCallWithStackAt(reinterpret_cast<uintptr_t>(&OwnData[512]), Matrix, Entry(hostdef::MatIdentity));
      break;
    case kStoresPastActor: {
      uint8_t* actor = static_cast<uint8_t*>(Host::CharacterGetActor(1));
      memset(actor + 0x900, 0xee, 0x200);
      Host::MatIdentity(Matrix);
      Expect(Host::CharacterGetActor(1) == actor, 0x64);
      break;
    }
    case kCallbackNestsForEver: CallBack(); break;
    case kFaultsWithTf: GuardFaultWith(1); break;
    case kFaultsWithAc: GuardFaultWith(2); break;
    case kFaultsWithDsNull: GuardFaultWith(3); break;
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
