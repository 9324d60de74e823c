// The switch between the host's code and plug-in code (host/core/guest_call.h).
//
// fx_guest_enter(frame) saves the host's callee-saved registers, stack
// pointer, EFLAGS and floating-point control state in the frame, makes it
// the innermost (fx_guest_frame), copies the frame's argument words onto
// the stack the routine runs on, calls the routine with every other
// register at 0 and, once it returns, keeps what it returned and the
// routine's state as it left it in the frame (registers, EFLAGS, segment
// registers, x87 state), gives the host back its own segment registers,
// stack, flags and floating-point state before anything depends on them,
// makes the frame further out the innermost again, then goes back to the
// host's registers: 0, or 2 where the routine broke the calling convention
// (the stack pointer, a callee-saved register, the x87 control word or
// MXCSR's control bits changed, DF, AC or TF set, a segment register
// changed, the x87 register stack not empty). fx_guest_resume leaves the
// innermost call abandoned (a fault, a call past its bound, a stopped play)
// for its caller the same way: 1; it needs no stack of its own, and resets
// the floating-point state the routine may have left half used.
//
// The host table's entries (fx_host_entry_stubs, one of FX_HOST_STUB_BYTES
// for each routine, then one for each table word, in the order of the host
// table's list) run the host's code on the host's own stack and in the
// host's own floating-point modes: called from plug-in code, each notes
// where the caller's stack pointer stood (its pointer arguments may point at
// its stack from there up), goes to the host's stack below the innermost
// guarded call's frame, keeps the caller's floating-point state, refuses a
// call made with the x87 register stack in use, calls its body in
// fx_host_entry_bodies (regparm(1): eax holds the address of the caller's
// argument words) with DF clear and the host's x87 control word and MXCSR,
// and returns to the caller's stack with what the body returned in eax, edx
// or st0 and the caller's floating-point state. The plug-in's stack holds
// nothing of the host's, and a plug-in that used up its stack still has its
// host calls answered. What a caller's state carries in that shows itself
// costs the entries nothing: TF traps at once, AC at the entry's first read
// (an unaligned word), a wrong segment register faults at its first use;
// the guard's signal handler names it and gives the host its state there
// (guest_call.cpp).
//
// The frame's offsets are in guest_switch.h.
#include "host/core/guest_switch.h"

// EFLAGS' trap, direction and alignment check flags.
#define FX_EFLAGS_TF 0x100
#define FX_EFLAGS_DF 0x400
#define FX_EFLAGS_AC 0x40000

// Stores the stack pointer and the callee-saved registers into the frame
// eax points at, at the frame's offsets given: as the call starts and as
// the routine returns.
.macro fx_store_registers esp_at, ebx_at, esi_at, edi_at, ebp_at
  movl %esp, \esp_at(%eax)
  movl %ebx, \ebx_at(%eax)
  movl %esi, \esi_at(%eax)
  movl %edi, \edi_at(%eax)
  movl %ebp, \ebp_at(%eax)
.endm

// ecx |= (the 16-bit field at `at` of the frame eax points at) ^ the
// process's segment register at `host` (edx is scratch).
.macro fx_or_segment_changed at, host
  movzwl \at(%eax), %edx
  xorw fx_host_selectors + \host, %dx
  orl %edx, %ecx
.endm

  .section .text.fx_guest, "ax", @progbits
  .globl fx_switch_code
  .hidden fx_switch_code
fx_switch_code:
  .globl fx_guest_enter
  .type fx_guest_enter, @function
fx_guest_enter:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 20(%esp), %eax
  fx_store_registers FX_FRAME_HOST_ESP, FX_FRAME_EBX, FX_FRAME_ESI, FX_FRAME_EDI, FX_FRAME_EBP
  fnstcw FX_FRAME_FPU_CONTROL(%eax)
  stmxcsr FX_FRAME_MXCSR(%eax)
  pushfl
  popl FX_FRAME_EFLAGS(%eax)
  // The host's entries the routine calls run below this frame, from the
  // block they keep their state in, 16-byte aligned; it holds the host's
  // floating-point control state for them (guest_call.cpp keeps both
  // globals of the call further out).
  leal -FX_ENTRY_BYTES(%esp), %edx
  andl $-16, %edx
  movl %edx, fx_guest_entry_esp
  movzwl FX_FRAME_FPU_CONTROL(%eax), %ecx
  movl %ecx, FX_ENTRY_FPU_CONTROL(%edx)
  movl FX_FRAME_MXCSR(%eax), %ecx
  movl %ecx, FX_ENTRY_MXCSR(%edx)
  movl FX_FRAME_STACK_BEGIN(%eax), %edx
  movl %edx, fx_guest_stack_foot + 1
  // From here a resume finds the host's stack in the frame.
  movl %eax, fx_guest_frame
  // The argument words at the foot of the routine's stack, 16-byte aligned.
  movl FX_FRAME_COUNT(%eax), %ecx
  movl FX_FRAME_STACK_TOP(%eax), %edx
  leal 0(,%ecx,4), %edi
  subl %edi, %edx
  andl $-16, %edx
  movl %edx, %esp
  movl FX_FRAME_WORDS(%eax), %esi
  movl %esp, %edi
  cld
  rep movsl
  movl %esp, FX_FRAME_CALL_ESP(%eax)
  // No register hands the routine an address of the host's (the frame, the
  // host's stack): each but the one holding the routine's own address
  // starts at 0, and the routine must return with the callee-saved ones so.
  movl FX_FRAME_ROUTINE(%eax), %ecx
  xorl %eax, %eax
  xorl %edx, %edx
  xorl %ebx, %ebx
  xorl %esi, %esi
  xorl %edi, %edi
  xorl %ebp, %ebp
  call *%ecx
  // Nothing of the routine's state is trusted: %ds is the first thing
  // taken back (read through %cs, which plug-in code cannot change), then
  // the frame is found again through its global, then %ss and the host's
  // stack, then EFLAGS.
  .globl fx_guest_returned
  .hidden fx_guest_returned
fx_guest_returned:
  movl %ds, %ecx
  movw %cs:fx_host_selectors + FX_HOST_DS, %ds
  movl %eax, fx_guest_ret_eax
  movl fx_guest_frame, %eax
  movw %cx, FX_FRAME_RET_DS(%eax)
  movw %ss, FX_FRAME_RET_SS(%eax)
  movw fx_host_selectors + FX_HOST_SS, %ss
  fx_store_registers FX_FRAME_RET_ESP, FX_FRAME_RET_EBX, FX_FRAME_RET_ESI, FX_FRAME_RET_EDI, FX_FRAME_RET_EBP
  movl FX_FRAME_HOST_ESP(%eax), %esp
  pushfl
  popl FX_FRAME_RET_EFLAGS(%eax)
  pushl FX_FRAME_EFLAGS(%eax)
  popfl
  movw %es, FX_FRAME_RET_ES(%eax)
  movw %fs, FX_FRAME_RET_FS(%eax)
  movw %gs, FX_FRAME_RET_GS(%eax)
  movw fx_host_selectors + FX_HOST_ES, %es
  movw fx_host_selectors + FX_HOST_FS, %fs
  movw fx_host_selectors + FX_HOST_GS, %gs
  movl %edx, FX_FRAME_RET_EDX(%eax)
  movl fx_guest_ret_eax, %edx
  movl %edx, FX_FRAME_RET_EAX(%eax)
  // The routine's x87 state (FNSAVE raises nothing it left pending and
  // empties the register stack) and MXCSR; the host computes on in its own
  // modes, whatever the routine left.
  fnsave FX_FRAME_RET_FPU(%eax)
  stmxcsr FX_FRAME_RET_MXCSR(%eax)
  fldcw FX_FRAME_FPU_CONTROL(%eax)
  ldmxcsr FX_FRAME_MXCSR(%eax)
  // Whether the routine kept to the convention: 0 where it did, else 2.
  // The stack pointer and the callee-saved registers (0), the x87 control
  // word's defined bits and MXCSR's control bits, an empty x87 register
  // stack, DF, AC and TF clear, the process's segment registers.
  movl FX_FRAME_CALL_ESP(%eax), %ecx
  xorl FX_FRAME_RET_ESP(%eax), %ecx
  orl %ebx, %ecx
  orl %esi, %ecx
  orl %edi, %ecx
  orl %ebp, %ecx
  movzwl FX_FRAME_RET_FPU(%eax), %edx
  xorw FX_FRAME_FPU_CONTROL(%eax), %dx
  andl $0x1f3f, %edx
  orl %edx, %ecx
  movl FX_FRAME_RET_MXCSR(%eax), %edx
  xorl FX_FRAME_MXCSR(%eax), %edx
  andl $0xffc0, %edx
  orl %edx, %ecx
  movzwl FX_FRAME_RET_FPU + 8(%eax), %edx
  xorl $0xffff, %edx
  orl %edx, %ecx
  movl FX_FRAME_RET_EFLAGS(%eax), %edx
  andl $(FX_EFLAGS_TF | FX_EFLAGS_DF | FX_EFLAGS_AC), %edx
  orl %edx, %ecx
  fx_or_segment_changed FX_FRAME_RET_DS, FX_HOST_DS
  fx_or_segment_changed FX_FRAME_RET_ES, FX_HOST_ES
  fx_or_segment_changed FX_FRAME_RET_FS, FX_HOST_FS
  fx_or_segment_changed FX_FRAME_RET_GS, FX_HOST_GS
  fx_or_segment_changed FX_FRAME_RET_SS, FX_HOST_SS
  negl %ecx
  sbbl %ecx, %ecx
  andl $2, %ecx
  movl FX_FRAME_OUTER(%eax), %edx
  movl %edx, fx_guest_frame
  movl %ecx, %eax
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
  .size fx_guest_enter, . - fx_guest_enter

// Reached with the host's segment registers (a signal's resume gives them,
// as every other way here has them).
  .globl fx_guest_resume
  .type fx_guest_resume, @function
fx_guest_resume:
  movl fx_guest_frame, %eax
  fninit
  fldcw FX_FRAME_FPU_CONTROL(%eax)
  ldmxcsr FX_FRAME_MXCSR(%eax)
  movl FX_FRAME_HOST_ESP(%eax), %esp
  pushl FX_FRAME_EFLAGS(%eax)
  popfl
  movl FX_FRAME_OUTER(%eax), %eax
  movl %eax, fx_guest_frame
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  movl $1, %eax
  ret
  .size fx_guest_resume, . - fx_guest_resume

// Goes to `elsewhere` unless plug-in code runs: a guarded call runs, and no
// more of the host's entries than as it began (eax: the innermost frame;
// edx is scratch).
.macro fx_unless_plugin_runs elsewhere
  movl fx_guest_frame, %eax
  testl %eax, %eax
  jz \elsewhere
  movl fx_host_entries, %edx
  andl $0x7fffffff, %edx
  cmpl FX_FRAME_HOST_ENTRIES(%eax), %edx
  jne \elsewhere
.endm

// An entry of the host's table returns while the play is stopped
// (guest_call.h): where it returns to plug-in code (a guarded call runs and
// no more entries than as it began) it leaves for the innermost guarded
// call; where it returns to the host's code, it returns, all registers kept.
  .globl fx_host_left_stopped
  .hidden fx_host_left_stopped
  .type fx_host_left_stopped, @function
fx_host_left_stopped:
  pushl %eax
  pushl %edx
  fx_unless_plugin_runs 1f
  jmp fx_guest_resume
1:
  popl %edx
  popl %eax
  ret
  .size fx_host_left_stopped, . - fx_host_left_stopped

// The entries: the routines of the host table's list, then the table's
// words, counted from the list itself.
  .set fx_host_words, 0
#define HOST_ROUTINE(off, name, ...) .set fx_host_words, (off) / 4 + 1
#define HOST_DATA(off, name) .set fx_host_words, (off) / 4 + 1
#include "frame/host_table.def"
#undef HOST_ROUTINE
#undef HOST_DATA

// One entry's stub. Called from plug-in code (the stack pointer lies in the
// innermost guarded call's stack): the caller's stack pointer at its call,
// where its argument words begin, is the foot of the live part of its
// stack, and the body runs on the host's stack, with DF clear and the
// host's floating-point control state; the caller gets its own back with
// the result. The registers the body may leave anything in go back cleared
// but for the result (eax, and edx for a 64-bit one; a float's is on the
// x87 stack, alone), so that no address of the host's reaches plug-in code
// through them. Any other stack pointer goes to fx_host_entry_elsewhere.
.macro fx_host_stub result
  .balign FX_HOST_STUB_BYTES
  movl %esp, %edx
  subl fx_guest_stack_foot + 1, %edx
  cmpl $FX_GUEST_STACK_BYTES, %edx
  jae 1f
  movl %esp, %edx
  movl fx_guest_entry_esp, %esp
  movl %edx, FX_ENTRY_CALLER_ESP(%esp)
  fxsave FX_ENTRY_FXSAVE(%esp)
  cmpb $0, FX_ENTRY_TAGS(%esp)
  jne 2f
  fldcw FX_ENTRY_FPU_CONTROL(%esp)
  ldmxcsr FX_ENTRY_MXCSR(%esp)
  cld
  leal 4(%edx), %eax
  movl %eax, g_innermost_guest_stack
  call *fx_host_entry_bodies + 4 * fx_host_stub
  .ifc \result,float
  fstps FX_ENTRY_FLOAT(%esp)
  fxrstor FX_ENTRY_FXSAVE(%esp)
  flds FX_ENTRY_FLOAT(%esp)
  xorl %eax, %eax
  .else
  fxrstor FX_ENTRY_FXSAVE(%esp)
  .endif
  popl %esp
  xorl %ecx, %ecx
  .ifnc \result,u64
  xorl %edx, %edx
  .endif
  ret
1:
  movl $fx_host_stub, %ecx
  jmp fx_host_entry_elsewhere
2:
  movl $FX_REFUSED_X87, %eax
  movl $fx_host_stub, %ecx
  jmp fx_host_refuse
  .set fx_host_stub, fx_host_stub + 1
.endm

  .globl fx_host_entry_stubs
  .hidden fx_host_entry_stubs
  .balign FX_HOST_STUB_BYTES
fx_host_entry_stubs:
  .set fx_host_stub, 0
#define HOST_ROUTINE(off, name, result, ...) fx_host_stub result ;
#define HOST_DATA(off, name)
#include "frame/host_table.def"
#undef HOST_ROUTINE
#undef HOST_DATA
  // The table's words (its unused ones trap) answer a word.
  .rept fx_host_words
  fx_host_stub int
  .endr
  .balign FX_HOST_STUB_BYTES
  .globl fx_host_entry_stubs_end
  .hidden fx_host_entry_stubs_end
fx_host_entry_stubs_end:

// An entry called with the stack pointer outside the innermost guarded
// call's stack (ecx: its number). From the host's own code, or with no
// guarded call running, its body runs on the stack it was called on,
// 16-byte aligned. From plug-in code (a guarded call runs, and no more of
// the host's entries than as it began) it is refused: the host's code never
// runs on plug-in memory.
  .type fx_host_entry_elsewhere, @function
fx_host_entry_elsewhere:
  fx_unless_plugin_runs 1f
  movl %esp, %edx
  movl fx_guest_entry_esp, %esp
  movl %edx, FX_ENTRY_CALLER_ESP(%esp)
  movl $FX_REFUSED_STACK, %eax
  jmp fx_host_refuse
1:
  movl %esp, %edx
  andl $-16, %esp
  subl $12, %esp
  pushl %edx
  leal 4(%edx), %eax
  call *fx_host_entry_bodies(,%ecx,4)
  popl %esp
  ret
  .size fx_host_entry_elsewhere, . - fx_host_entry_elsewhere

// Refuses an entry's call from plug-in code (eax: why, FX_REFUSED_*; ecx:
// the entry's number), on the host's stack at the entry's block: gives the
// host its own state, has the guard stop the play (fx_host_refused, with
// the caller's stack pointer and x87 tag word) and leaves the innermost
// guarded call.
  .type fx_host_refuse, @function
fx_host_refuse:
  movw %cs:fx_host_selectors + FX_HOST_DS, %ds
  movw fx_host_selectors + FX_HOST_ES, %es
  movw fx_host_selectors + FX_HOST_FS, %fs
  movw fx_host_selectors + FX_HOST_GS, %gs
  movl fx_guest_frame, %edx
  pushl FX_FRAME_EFLAGS(%edx)
  popfl
  fnstenv FX_ENTRY_FXSAVE(%esp)
  fninit
  fldcw FX_ENTRY_FPU_CONTROL(%esp)
  ldmxcsr FX_ENTRY_MXCSR(%esp)
  movzwl FX_ENTRY_FXSAVE + 8(%esp), %edx
  pushl %edx
  pushl FX_ENTRY_CALLER_ESP + 4(%esp)
  pushl %ecx
  pushl %eax
  call fx_host_refused
  jmp fx_guest_resume
  .size fx_host_refuse, . - fx_host_refuse

// The guard's signal handler (sa_sigaction of every signal it takes): plug-in
// code may have left EFLAGS.AC set and %fs and %gs its own (the kernel
// clears only DF and TF and sets %ds, %es and %ss), and under an emulator
// its floating-point state: the handler's code gets the process's before
// fx_guest_signal runs.
  .globl fx_guest_on_signal
  .hidden fx_guest_on_signal
  .type fx_guest_on_signal, @function
fx_guest_on_signal:
  pushfl
  andl $~(FX_EFLAGS_AC | FX_EFLAGS_TF | FX_EFLAGS_DF), (%esp)
  popfl
  movw %cs:fx_host_selectors + FX_HOST_DS, %ds
  movw fx_host_selectors + FX_HOST_ES, %es
  movw fx_host_selectors + FX_HOST_FS, %fs
  movw fx_host_selectors + FX_HOST_GS, %gs
  fninit
  ldmxcsr fx_host_mxcsr
  jmp fx_guest_signal
  .size fx_guest_on_signal, . - fx_guest_on_signal

  .globl fx_switch_code_end
  .hidden fx_switch_code_end
fx_switch_code_end:

  .section .note.GNU-stack, "", @progbits
