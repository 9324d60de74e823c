// The probe's calc routine: the C part does the frame's work and answers
// what the routine then breaks as it returns (probe.cpp, Misbehave).
#include "frame/asm.h"

ASM_TEXT(guard_probe)
ASM_FUNC(GuardCalc)
ASM_SYM(GuardCalc):
  // The registers the routine was entered with, for the C part to write
  // through (GuardCalcWork's argument points at them: eax, edx, ebx, esi,
  // edi, ebp); the callee-saved ones come back from there.
  pushl %ebp
  pushl %edi
  pushl %esi
  pushl %ebx
  pushl %edx
  pushl %eax
  pushl %esp
  call ASM_SYM(GuardCalcWork)
  addl $12, %esp
  popl %ebx
  popl %esi
  popl %edi
  popl %ebp
  cmpl $1, %eax
  je 1f
  cmpl $2, %eax
  je 2f
  cmpl $3, %eax
  je 3f
  cmpl $4, %eax
  je 4f
  cmpl $5, %eax
  je 5f
  cmpl $6, %eax
  je 6f
  cmpl $7, %eax
  je 7f
  xorl %eax, %eax
  ret
1:
  movl $3, %ebp
  xorl %eax, %eax
  ret
2:
  movl $3, %ebx
  xorl %eax, %eax
  ret
3:
  movl $3, %esi
  xorl %eax, %eax
  ret
4:
  movl $3, %edi
  xorl %eax, %eax
  ret
5:
  // Returns as a routine that removes its caller's argument words would.
  xorl %eax, %eax
  ret $4
6:
  // Returns with the x87 control word at 24-bit precision, rounding toward
  // zero.
  pushl $0x0c7f
  fldcw (%esp)
  addl $4, %esp
  xorl %eax, %eax
  ret
7:
  // Returns with MXCSR rounding toward zero.
  pushl $0x7f80
  ldmxcsr (%esp)
  addl $4, %esp
  xorl %eax, %eax
  ret

// GuardCallBelow(below, entry): calls the host entry of a routine of one
// pointer argument with a pointer `below` bytes under the stack pointer
// the call is made with.
ASM_FUNC(GuardCallBelow)
ASM_SYM(GuardCallBelow):
  movl 4(%esp), %ecx
  movl 8(%esp), %edx
  subl $4, %esp
  movl %esp, %eax
  subl %ecx, %eax
  movl %eax, (%esp)
  call *%edx
  addl $4, %esp
  ret

// GuardCallWithStackAt(stack, argument, entry): calls the host entry of a
// routine of one argument with the stack pointer at `stack` (the argument
// word and the return address below it), then goes back to its own stack.
ASM_FUNC(GuardCallWithStackAt)
ASM_SYM(GuardCallWithStackAt):
  pushl %ebp
  movl %esp, %ebp
  movl 8(%ebp), %ecx
  movl 12(%ebp), %eax
  movl 16(%ebp), %edx
  movl %ecx, %esp
  pushl %eax
  call *%edx
  movl %ebp, %esp
  popl %ebp
  ret

// GuardStoresAfterCall(argument, entry, is_float): calls the host entry of
// a routine of one word argument, then stores through what the registers
// the call may leave anything in hold together: ecx and edx, and eax after
// a float routine's call (a word routine's eax is its result).
ASM_FUNC(GuardStoresAfterCall)
ASM_SYM(GuardStoresAfterCall):
  pushl %ebx
  movl 16(%esp), %ebx
  pushl 8(%esp)
  call *16(%esp)
  addl $4, %esp
  testl %ebx, %ebx
  jnz 1f
  xorl %eax, %eax
  jmp 2f
1:
  fstp %st(0)
2:
  orl %ecx, %eax
  orl %edx, %eax
  movl $1, (%eax)
  popl %ebx
  ret

#if !defined(_WIN32)
.section .note.GNU-stack, "", @progbits
#endif
