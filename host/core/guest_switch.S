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
// The host table's entries (fx_host_entry_stubs, one of 16 bytes for each
// routine, then one for each table word, in the order of the host table's
// list) run the host's code on the host's own stack: called from plug-in
// code, each notes where the caller's stack pointer stood (its pointer
// arguments may point at its stack from there up), goes to the host's stack
// below the innermost guarded call's frame, calls its body in
// fx_host_entry_bodies with the address of the caller's argument words and
// returns to the caller's stack with what the body returned in eax, edx or
// st0. The plug-in's stack holds nothing of the host's, and a plug-in that
// used up its stack still has its host calls answered.
//
// The frame's offsets are in guest_switch.h.
#include "host/core/guest_switch.h"

  .section .text.fx_guest, "ax", @progbits
  .globl fx_guest_enter
  .type fx_guest_enter, @function
fx_guest_enter:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 20(%esp), %eax
  movl %esp, FX_FRAME_HOST_ESP(%eax)
  movl %ebx, FX_FRAME_EBX(%eax)
  movl %esi, FX_FRAME_ESI(%eax)
  movl %edi, FX_FRAME_EDI(%eax)
  movl %ebp, FX_FRAME_EBP(%eax)
  fnstcw FX_FRAME_FPU_CONTROL(%eax)
  stmxcsr FX_FRAME_MXCSR(%eax)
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
  movl %ebx, FX_FRAME_RET_EBX(%eax)
  movl %esi, FX_FRAME_RET_ESI(%eax)
  movl %edi, FX_FRAME_RET_EDI(%eax)
  movl %ebp, FX_FRAME_RET_EBP(%eax)
  movl %esp, FX_FRAME_RET_ESP(%eax)
  fnstcw FX_FRAME_RET_FPU_CONTROL(%eax)
  stmxcsr FX_FRAME_RET_MXCSR(%eax)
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
  .set fx_host_routines, 0
  .set fx_host_words, 0
#define HOST_ROUTINE(off, name, ...) .set fx_host_routines, fx_host_routines + 1 ; .set fx_host_words, (off) / 4 + 1
#define HOST_DATA(off, name) .set fx_host_words, (off) / 4 + 1
#include "frame/host_table.def"
#undef HOST_ROUTINE
#undef HOST_DATA

  .globl fx_host_entry_stubs
  .hidden fx_host_entry_stubs
  .balign 16
fx_host_entry_stubs:
  .set fx_host_stub, 0
  .rept fx_host_routines + fx_host_words
  .balign 16
  movl $fx_host_stub, %eax
  jmp fx_host_entry
  .set fx_host_stub, fx_host_stub + 1
  .endr
  .balign 16
  .globl fx_host_entry_stubs_end
  .hidden fx_host_entry_stubs_end
fx_host_entry_stubs_end:

// eax: the entry's number. Called from plug-in code (the stack pointer lies
// in the innermost guarded call's stack), the caller's stack pointer at its
// call is noted and the body runs on the host's stack; called from the
// host's own code (or with no guarded call running), on the stack it was
// called on. Either way the body finds the stack 16-byte aligned.
  .type fx_host_entry, @function
fx_host_entry:
  movl fx_guest_frame, %ecx
  movl %esp, %edx
  testl %ecx, %ecx
  jz 1f
  subl FX_FRAME_STACK_BEGIN(%ecx), %edx
  cmpl $FX_GUEST_STACK_BYTES, %edx
  movl %esp, %edx
  jae 1f
  leal 4(%esp), %edx
  movl %edx, FX_FRAME_LIVE(%ecx)
  movl %edx, g_innermost_guest_stack
  movl %esp, %edx
  movl FX_FRAME_HOST_ESP(%ecx), %esp
1:
  andl $-16, %esp
  subl $8, %esp
  pushl %edx
  leal 4(%edx), %edx
  pushl %edx
  call *fx_host_entry_bodies(,%eax,4)
  movl 4(%esp), %esp
  ret
  .size fx_host_entry, . - fx_host_entry

  .section .note.GNU-stack, "", @progbits
