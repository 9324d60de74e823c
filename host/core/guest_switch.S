// The switch between the host's code and plug-in code (host/core/guest_call.h).
//
// fx_guest_enter(frame) saves the host's callee-saved registers and stack
// pointer in the frame, makes it the innermost (fx_guest_frame), copies the
// frame's argument words onto the stack the routine runs on, calls the
// routine with every other register at 0 and, once it returns, keeps
// what it returned and the registers as it left them in the frame, makes
// the frame further out the innermost again, then goes back to the host's
// stack and registers: 0, or 2 where the routine returned with the stack
// pointer or a callee-saved register changed. fx_guest_resume leaves the
// innermost call abandoned (a fault, a call past its bound, a stopped play)
// for its caller the same way: 1; it needs no stack of its own, and resets
// the floating-point state the routine may have left half used.
//
// The frame (guest_detail::Frame, whose offsets are pinned there):
//   0 host_esp   4 ebx  8 esi  12 edi  16 ebp   20 routine  24 words
//  28 count     32 stack_top  36 call_esp  40 ret_eax  44 ret_edx
//  48 ret_ebx   52 ret_esi  56 ret_edi  60 ret_ebp  64 ret_esp
//  68 fpu control word  72 mxcsr  76 outer (the frame further out)
//  80 host_entries (the host's entries running as the call began)

  .section .text.fx_guest, "ax", @progbits
  .globl fx_guest_enter
  .type fx_guest_enter, @function
fx_guest_enter:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 20(%esp), %eax
  movl %esp, 0(%eax)
  movl %ebx, 4(%eax)
  movl %esi, 8(%eax)
  movl %edi, 12(%eax)
  movl %ebp, 16(%eax)
  fnstcw 68(%eax)
  stmxcsr 72(%eax)
  // From here a resume finds the host's stack in the frame.
  movl %eax, fx_guest_frame
  // The argument words at the foot of the routine's stack, 16-byte aligned.
  movl 28(%eax), %ecx
  movl 32(%eax), %edx
  leal 0(,%ecx,4), %edi
  subl %edi, %edx
  andl $-16, %edx
  movl %edx, %esp
  movl 24(%eax), %esi
  movl %esp, %edi
  cld
  rep movsl
  movl %esp, 36(%eax)
  // No register hands the routine an address of the host's (the frame, the
  // host's stack): each but the one holding the routine's own address
  // starts at 0, and the routine must return with the callee-saved ones so.
  movl 20(%eax), %ecx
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
  movl %edx, 44(%eax)
  movl %ebx, 48(%eax)
  movl %esi, 52(%eax)
  movl %edi, 56(%eax)
  movl %ebp, 60(%eax)
  movl %esp, 64(%eax)
  movl fx_guest_ret_eax, %edx
  movl %edx, 40(%eax)
  // Whether the routine kept the stack pointer and the callee-saved
  // registers (0): 0 where it did, else 2.
  movl 36(%eax), %ecx
  xorl %esp, %ecx
  orl %ebx, %ecx
  orl %esi, %ecx
  orl %edi, %ecx
  orl %ebp, %ecx
  negl %ecx
  sbbl %ecx, %ecx
  andl $2, %ecx
  cld
  movl 0(%eax), %esp
  movl 76(%eax), %edx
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
  fldcw 68(%eax)
  ldmxcsr 72(%eax)
  movl 0(%eax), %esp
  movl 76(%eax), %eax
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
  cmpl 80(%eax), %edx
  jne 1f
  jmp fx_guest_resume
1:
  popl %edx
  popl %eax
  ret
  .size fx_host_left_stopped, . - fx_host_left_stopped

  .section .note.GNU-stack, "", @progbits
