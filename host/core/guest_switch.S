// The switch between the host's code and plug-in code (host/core/guest_call.h).
//
// fx_guest_enter(frame) saves the host's callee-saved registers, stack
// pointer and floating-point control state in the frame, makes it the
// innermost (fx_guest_frame), copies the frame's argument words onto the
// stack the routine runs on, calls the routine with every other register at
// 0 and, once it returns, keeps what it returned and the registers as it
// left them in the frame, restores the host's floating-point control state,
// makes the frame further out the innermost again, then goes back to the
// host's stack and registers: 0, or 2 where the routine returned with the
// stack pointer, a callee-saved register, the x87 control word or MXCSR's
// control bits changed. fx_guest_resume leaves the innermost call abandoned
// (a fault, a call past its bound, a stopped play) for its caller the same
// way: 1; it needs no stack of its own, and resets the floating-point state
// the routine may have left half used.
//
// The host table's entries (fx_host_entry_stubs, one of FX_HOST_STUB_BYTES
// for each routine, then one for each table word, in the order of the host
// table's list) run the host's code on the host's own stack: called from
// plug-in code, each notes where the caller's stack pointer stood (its
// pointer arguments may point at its stack from there up), goes to the
// host's stack below the innermost guarded call's frame, calls its body in
// fx_host_entry_bodies (regparm(1): eax holds the address of the caller's
// argument words) and returns to the caller's stack with what the body
// returned in eax, edx or st0. The plug-in's stack holds nothing of the
// host's, and a plug-in that used up its stack still has its host calls
// answered.
//
// The frame's offsets are in guest_switch.h.
#include "host/core/guest_switch.h"

// Stores the stack pointer, the callee-saved registers and the
// floating-point control state into the frame eax points at, at the
// frame's offsets given: as the call starts and as the routine returns.
.macro fx_store_state esp_at, ebx_at, esi_at, edi_at, ebp_at, fpu_at, mxcsr_at
  movl %esp, \esp_at(%eax)
  movl %ebx, \ebx_at(%eax)
  movl %esi, \esi_at(%eax)
  movl %edi, \edi_at(%eax)
  movl %ebp, \ebp_at(%eax)
  fnstcw \fpu_at(%eax)
  stmxcsr \mxcsr_at(%eax)
.endm

  .section .text.fx_guest, "ax", @progbits
  .globl fx_guest_enter
  .type fx_guest_enter, @function
fx_guest_enter:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 20(%esp), %eax
  fx_store_state FX_FRAME_HOST_ESP, FX_FRAME_EBX, FX_FRAME_ESI, FX_FRAME_EDI, FX_FRAME_EBP, FX_FRAME_FPU_CONTROL, FX_FRAME_MXCSR
  // The host's entries the routine calls run below this frame, their
  // bodies' stack 16-byte aligned once the caller's stack pointer is pushed
  // (guest_call.cpp keeps both globals of the call further out).
  leal -4(%esp), %edx
  andl $-16, %edx
  addl $4, %edx
  movl %edx, fx_guest_entry_esp
  movl FX_FRAME_STACK_BEGIN(%eax), %edx
  movl %edx, fx_guest_stack_begin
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
  // Nothing of the routine's registers is trusted: the frame is found again
  // through its global.
  movl %eax, fx_guest_ret_eax
  movl fx_guest_frame, %eax
  movl %edx, FX_FRAME_RET_EDX(%eax)
  fx_store_state FX_FRAME_RET_ESP, FX_FRAME_RET_EBX, FX_FRAME_RET_ESI, FX_FRAME_RET_EDI, FX_FRAME_RET_EBP, FX_FRAME_RET_FPU_CONTROL, FX_FRAME_RET_MXCSR
  movl fx_guest_ret_eax, %edx
  movl %edx, FX_FRAME_RET_EAX(%eax)
  // Whether the routine kept the stack pointer, the callee-saved registers
  // (0) and the floating-point control state (the x87 control word's
  // defined bits, MXCSR's control bits): 0 where it did, else 2.
  movl FX_FRAME_CALL_ESP(%eax), %ecx
  xorl %esp, %ecx
  orl %ebx, %ecx
  orl %esi, %ecx
  orl %edi, %ecx
  orl %ebp, %ecx
  movzwl FX_FRAME_RET_FPU_CONTROL(%eax), %edx
  movzwl FX_FRAME_FPU_CONTROL(%eax), %ebx
  xorl %ebx, %edx
  andl $0x1f3f, %edx
  orl %edx, %ecx
  movl FX_FRAME_RET_MXCSR(%eax), %edx
  xorl FX_FRAME_MXCSR(%eax), %edx
  andl $0xffc0, %edx
  orl %edx, %ecx
  negl %ecx
  sbbl %ecx, %ecx
  andl $2, %ecx
  // The host computes on in its own modes, whatever the routine left.
  fldcw FX_FRAME_FPU_CONTROL(%eax)
  ldmxcsr FX_FRAME_MXCSR(%eax)
  cld
  movl FX_FRAME_HOST_ESP(%eax), %esp
  movl FX_FRAME_OUTER(%eax), %edx
  movl %edx, fx_guest_frame
  movl %ecx, %eax
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
  .size fx_guest_enter, . - fx_guest_enter

  .globl fx_guest_resume
  .type fx_guest_resume, @function
fx_guest_resume:
  movl fx_guest_frame, %eax
  cld
  fninit
  fldcw FX_FRAME_FPU_CONTROL(%eax)
  ldmxcsr FX_FRAME_MXCSR(%eax)
  movl FX_FRAME_HOST_ESP(%eax), %esp
  movl FX_FRAME_OUTER(%eax), %eax
  movl %eax, fx_guest_frame
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  movl $1, %eax
  ret
  .size fx_guest_resume, . - fx_guest_resume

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
  movl fx_guest_frame, %eax
  testl %eax, %eax
  jz 1f
  movl fx_host_entries, %edx
  andl $0x7fffffff, %edx
  cmpl FX_FRAME_HOST_ENTRIES(%eax), %edx
  jne 1f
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
// stack, and the body runs on the host's stack. The registers the body may
// leave anything in go back cleared but for the result (eax, and edx for a
// 64-bit one; a float's is on the x87 stack), so that no address of the
// host's reaches plug-in code through them.
.macro fx_host_stub result
  .balign FX_HOST_STUB_BYTES
  movl %esp, %edx
  subl fx_guest_stack_begin, %edx
  cmpl $FX_GUEST_STACK_BYTES, %edx
  jae 1f
  movl %esp, %edx
  movl fx_guest_entry_esp, %esp
  pushl %edx
  leal 4(%edx), %eax
  movl %eax, g_innermost_guest_stack
  call *fx_host_entry_bodies + 4 * fx_host_stub
  popl %esp
  xorl %ecx, %ecx
  .ifnc \result,u64
  xorl %edx, %edx
  .endif
  .ifc \result,float
  xorl %eax, %eax
  .endif
  ret
1:
  movl $fx_host_stub, %ecx
  jmp fx_host_entry_from_host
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

// An entry called from the host's own code, or with no guarded call
// running (ecx: its number): its body runs on the stack it was called on,
// 16-byte aligned.
  .type fx_host_entry_from_host, @function
fx_host_entry_from_host:
  movl %esp, %edx
  andl $-16, %esp
  subl $12, %esp
  pushl %edx
  leal 4(%edx), %eax
  call *fx_host_entry_bodies(,%ecx,4)
  popl %esp
  ret
  .size fx_host_entry_from_host, . - fx_host_entry_from_host

  .section .note.GNU-stack, "", @progbits
