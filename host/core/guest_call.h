// Every call from the host into plug-in code goes through CallGuest: the
// exports, the overlay words, hooks, callbacks and task steps. A guarded call
//  - checks that the routine lies in code the host may call;
//  - runs the routine on a stack of its own, one per level of calls nested
//    through the host, each between pages nothing may touch, so that a
//    plug-in that writes past its frames or runs out of stack faults
//    instead of reaching the host's frames; the host's entries the routine
//    calls run on the host's own stack (guest_switch.S), so that its stack
//    holds nothing of the host's and a routine that used it up still has
//    its host calls answered; the call's frame (the host's registers and
//    stack pointer) lies in memory of the host's between such pages too;
//  - restores the host's stack pointer, callee-saved registers, EFLAGS,
//    segment registers and floating-point state when the routine returns,
//    and stops the play where the routine broke the calling convention both
//    32-bit ABIs share: the stack pointer or a callee-saved register
//    changed, the x87 control word or MXCSR's control bits changed, DF, AC
//    or TF set, a segment register not the process's, the x87 register
//    stack not empty (or in MMX state; no routine the host calls answers a
//    float);
//  - runs the host's entries in the host's own state (DF clear, the host's
//    floating-point control state) and gives the caller its own
//    floating-point state back; stops the play where plug-in code calls an
//    entry with its stack pointer outside its stack, its x87 register stack
//    in use, AC or TF set, or a segment register that faults in the host's
//    code (the host's code then goes on in its own state until the entry
//    returns);
//  - catches a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP) while plug-in
//    code runs (the C runtime routines it calls count as its code), and
//    stops a call that does not return within the play's bound of
//    processor time; every resume of the host from such a signal gives the
//    host its flags and segment registers, so that none traps again.
// A fault or a stopped call leaves by returning from the innermost guarded
// call, past plug-in frames only: the host's frames above it return as they
// do for a refused call, and every guarded call after it is refused, so the
// play ends through the host's own frames. A fault while the host's own code
// runs is not caught: it crashes as it would without the guard.
//
// The host is single-threaded: one play at a time, in one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace host {

// What the host calls, as the line of a stopped play names it: "the
// overlay table's calc routine" with word 3 reads "the overlay table's calc
// routine (word 3)".
struct GuestSite {
  const char* what;
  const char* numbered = nullptr;  // "word", "entry": what `number` counts
  int number = -1;
  std::string Text() const;
};

// Why plug-in code was stopped.
enum class GuestStopKind : uint8_t {
  kNone,
  kFault,      // a fault signal while plug-in code ran
  kTimeout,    // a call ran past the bound
  kRegisters,  // a routine returned with the stack pointer, a callee-saved register or the
               // floating-point control state changed
  kTooDeep,    // calls nested through the host deeper than the guard has stacks for
  kNoBound,    // the bound of an outermost call could not be armed
  kHostCalls,  // a frame kept more host calls than a frame may
  kHostCall,   // plug-in code called a host entry in a state the convention rules out
  kHostStack,  // plug-in code called a host entry with its stack pointer outside its stack
};

struct GuestStop {
  GuestStopKind kind = GuestStopKind::kNone;
  GuestSite site{""};
  int signal = 0;
  uintptr_t pc = 0;       // where the plug-in was (kFault, kTimeout) or the routine (kRegisters, kTooDeep)
  uintptr_t address = 0;  // the address a SIGSEGV or SIGBUS names
  const char* reg = nullptr;  // kRegisters, kHostCall: the first register found changed
  uint32_t was = 0, now = 0;  // and its value before and after (kHostStack: the stack pointer)
  int digits = 8;             // the hexadecimal digits its line writes them with (0: decimal)
  int entry = -1;             // kHostCall, kHostStack: the host entry's number (a routine, then the table's words)
  int error = 0;              // kNoBound: the system's error number
};

// How plays bound a call: processor seconds, by default 10 where 32-bit code
// runs natively and that times the emulator's slowdown where it runs
// through one.
double DefaultCallBoundSeconds();
bool RunsUnderEmulator();

// A play's guard, armed while it lives: the bound of each outermost call (0:
// none) and the image whose offsets the line gives. Each play starts with no
// stop.
class GuestPlay {
 public:
  GuestPlay(double bound_seconds, uintptr_t image_begin, uintptr_t image_end);
  ~GuestPlay();
  GuestPlay(const GuestPlay&) = delete;
  GuestPlay& operator=(const GuestPlay&) = delete;
  // Why the play may not start (its bound cannot be armed), or empty.
  const std::string& Refusal() const { return refusal_; }

 private:
  std::string refusal_;
};

// The host calls a frame may keep: the busiest frames make about a hundred
// thousand. Past it the plug-in is taken to be looping, and the play stops
// before the calls the frame keeps take the host's memory (a frame whose
// calls are not kept, neither traced nor read back, runs to its call's
// bound).
inline constexpr size_t kMaxFrameHostCalls = size_t{1} << 20;
// Stops the play for a host call from plug-in code that passes that (its
// line names where the innermost guarded call's latest call of the host
// returns to); false, and nothing stops, where no guarded call runs.
bool StopForHostCalls();

// The stop of the current play, where plug-in code was stopped.
bool GuestStopped();
const GuestStop& CurrentGuestStop();
// The line of a stop: "the overlay table's calc routine (word 3) faulted
// (SIGSEGV at address 0x00000004) at image offset 0x00001a2b".
std::string GuestStopText(const GuestStop& stop);

// The live part of the stack of the innermost guarded call: from the stack
// pointer at its latest call of a host entry up to the stack's top (empty
// until it calls one), where pointer arguments of the host's entries may
// point; empty outside guarded calls. The entries set its foot as they are
// called (guest_switch.S).
struct GuestStackRange {
  uintptr_t begin = 0, end = 0;
  bool Holds(uintptr_t p, size_t n) const { return p - begin < end - begin && n <= end - p; }
};
extern "C" GuestStackRange g_innermost_guest_stack;
// Whether [p, p + n) lies in the live part of the stack of a guarded call
// that is still running further out (plug-in code may hand a callback the
// address of its own frame's data), from the stack pointer at its call of
// the host up.
bool InOuterGuestStack(uintptr_t p, size_t n);
bool InGuardedCall();

// Calls plug-in code at `routine` with the argument words `words` (cdecl),
// guarded. The routine's eax and edx, or nothing where the call was refused
// (its address lies in no code: an address finding of the current host
// naming the site), the play is already stopped, or the call was stopped.
std::optional<uint64_t> CallGuest(const GuestSite& site, uintptr_t routine, const uint32_t* words, size_t count);

namespace guest_detail {
template <class A>
constexpr size_t Words() {
  return sizeof(A) > 4 ? 2 : 1;
}
template <class A>
void Put(uint32_t*& out, A a) {
  static_assert(std::is_integral_v<A> || std::is_pointer_v<A> || std::is_enum_v<A> || std::is_null_pointer_v<A>,
                "a plug-in routine takes integers and pointers");
  if constexpr (std::is_pointer_v<A>) {
    *out++ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a));
  } else if constexpr (sizeof(A) > 4) {
    const uint64_t v = static_cast<uint64_t>(a);
    *out++ = static_cast<uint32_t>(v);
    *out++ = static_cast<uint32_t>(v >> 32);
  } else {
    *out++ = static_cast<uint32_t>(a);
  }
}
}  // namespace guest_detail

// The typed form: CallPlugin<int>(site, routine, record) answers the
// routine's int, CallPlugin(site, routine, a, b) calls a routine without a
// result; true (or a value) where it returned.
template <class Ret = void, class... A>
auto CallPlugin(const GuestSite& site, uintptr_t routine, A... args) {
  uint32_t words[(guest_detail::Words<A>() + ... + 0) + 1];
  uint32_t* out = words;
  (guest_detail::Put(out, args), ...);
  const std::optional<uint64_t> r = CallGuest(site, routine, words, static_cast<size_t>(out - words));
  if constexpr (std::is_void_v<Ret>) {
    return r.has_value();
  } else {
    static_assert(std::is_integral_v<Ret> || std::is_pointer_v<Ret>, "a plug-in routine answers an integer or a pointer");
    std::optional<Ret> v;
    if (r) {
      if constexpr (std::is_pointer_v<Ret>)
        v = reinterpret_cast<Ret>(static_cast<uintptr_t>(static_cast<uint32_t>(*r)));
      else
        v = static_cast<Ret>(sizeof(Ret) > 4 ? *r : static_cast<uint32_t>(*r));
    }
    return v;
  }
}
template <class Ret = void, class F, class... A>
  requires std::is_pointer_v<F>
auto CallPlugin(const GuestSite& site, F routine, A... args) {
  return CallPlugin<Ret>(site, reinterpret_cast<uintptr_t>(routine), args...);
}

// The host table's entries (host code a plug-in calls) count themselves as
// they run: HostEntered as one begins, HostLeaving as it returns. Plug-in
// code runs while no more entries run than when the innermost guarded call
// began. An entry that returns to plug-in code of a play that was stopped
// meanwhile leaves for the innermost guarded call at once, so that no
// plug-in code runs on.
//
// The count's top bit is set once the play stops, so that an entry's
// return tests both in the one decrement; fx_host_left_stopped
// (guest_switch.S), which changes no register, leaves for the innermost
// guarded call where plug-in code would run on.
extern "C" uint32_t fx_host_entries;
constexpr uint32_t kPlayStoppedBit = 0x80000000u;
inline void HostEntered() { __asm__ volatile("incl %0" : "+m"(fx_host_entries)::"memory", "cc"); }
inline void HostLeaving() {
  __asm__ volatile("decl %0\n\tjns 1f\n\tcall fx_host_left_stopped\n1:" : "+m"(fx_host_entries)::"memory", "cc");
}

}  // namespace host
